/*
 * Compares the player's gems with the count stored by an earlier session, shows a short panel when
 * enough was mined, and then keeps storing the current count. start() reads the old count,
 * update() waits for the main menu's first data, and snapshot_arrived() makes the comparison once.
 * Only after that may keep_count() write, so the old count is not overwritten before it has been
 * compared. The functions above the class work on values alone and need no scene.
 */
#include "game/screens/main/WelcomeBack.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "game/models/Data.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/storage/Preferences.h"

namespace game {

namespace {

constexpr std::string_view kPanel = "Canvas_WelcomeBack";
constexpr std::string_view kPanelText = "WelcomeBack_text";
constexpr std::int64_t kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour;

std::int64_t unix_seconds(platform::UtcTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

std::optional<WelcomeSummary> welcome_summary(const std::optional<LastSeenCount>& last,
                                              double gems_now, double rate_per_minute,
                                              std::int64_t now_unix_seconds) {
    // `!(rate > 0)` is true for NaN as well as for zero and negative rates, which `rate <= 0`
    // would not be. The finite checks keep a broken count out of the subtraction below.
    if (!last || !std::isfinite(gems_now) || !std::isfinite(last->gems) || !(rate_per_minute > 0) ||
        now_unix_seconds < last->unix_seconds) {
        return std::nullopt;
    }
    const double mined = gems_now - last->gems;
    // Strictly more than one minute's production: at 5 gems a minute, a gain of 5 gives no summary
    // and a gain of 6 does.
    if (!(mined > rate_per_minute)) {
        return std::nullopt;
    }
    return WelcomeSummary{now_unix_seconds - last->unix_seconds, mined};
}

std::string away_text(std::int64_t seconds) {
    auto part = [](std::int64_t n, const char* unit) { return std::to_string(n) + " " + unit; };
    if (seconds < kMinute) {
        return part(seconds, "s");
    }
    if (seconds < kHour) {
        return part(seconds / kMinute, "min");
    }
    if (seconds < kDay) {
        // 7500 s leaves 300 s after the full hours, so it reads "2 h 5 min"; 7200 s leaves none
        // and reads just "2 h".
        const std::int64_t minutes = seconds % kHour / kMinute;
        return part(seconds / kHour, "h") + (minutes > 0 ? " " + part(minutes, "min") : "");
    }
    // From a day on, the minutes are dropped: 273600 s reads "3 d 4 h", and so does any time up to
    // an hour longer.
    const std::int64_t hours = seconds % kDay / kHour;
    return part(seconds / kDay, "d") + (hours > 0 ? " " + part(hours, "h") : "");
}

std::string welcome_text(const WelcomeSummary& summary, Notation notation) {
    return "You were away for " + away_text(summary.seconds_away) + ".\nYour goblins mined " +
           format_amount(summary.mined, notation) + " gems meanwhile.";
}

std::string stored_count_text(const LastSeenCount& count) {
    char gems[32];
    // 17 significant digits bring back exactly the same double when read again. The longest such
    // text has 24 characters, so the buffer holds it with its terminator.
    std::snprintf(gems, sizeof gems, "%.17g", count.gems);
    return std::string(gems) + " " + std::to_string(count.unix_seconds);
}

std::optional<LastSeenCount> read_stored_count(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    LastSeenCount count;
    // strtod needs a terminated string, which a part of a string_view is not, hence the copy.
    const std::string gems(text.substr(0, space));
    char* end = nullptr;
    count.gems = std::strtod(gems.c_str(), &end);
    const std::string_view stamp = text.substr(space + 1);
    const auto read =
        std::from_chars(stamp.data(), stamp.data() + stamp.size(), count.unix_seconds);
    // Both numbers must use up their whole part of the text, so "12 34x" and "12x 34" are refused
    // rather than half read. strtod also accepts "inf" and "nan", which the finite check turns
    // away.
    if (gems.empty() || end != gems.c_str() + gems.size() || !std::isfinite(count.gems) ||
        read.ec != std::errc{} || read.ptr != stamp.data() + stamp.size()) {
        return std::nullopt;
    }
    return count;
}

WelcomeBack::WelcomeBack() {
    add_operation("close", [this] { close(); });
}

std::string WelcomeBack::preference_key() const {
    return "welcome_back_count_" + std::to_string(player_id_);
}

void WelcomeBack::start() {
    (void)set_panel_shown(engine(), kPanel, false);
    // The id must be set before preference_key() is used, since the key is built from it.
    player_id_ = Data::player.Id;
    if (const auto* prefs = engine().services().preferences) {
        last_ = read_stored_count(prefs->get_string(preference_key()));
    }
}

void WelcomeBack::update() {
    const double now = time().unscaled_time();
    // Until the menu has its data, nothing is timed or stored; each update just looks again.
    if (!compared_) {
        const auto* screen = find_object(engine(), MainMenu::kObjectName);
        const auto* menu = screen != nullptr ? screen->get_component<MainMenu>() : nullptr;
        if (menu != nullptr && menu->initial_data_loaded()) {
            compared_ = true;
            snapshot_arrived();
        }
        return;
    }
    // A negative close_at_ means no closing is due; close() sets it back to that, so a tap also
    // ends the timer.
    if (close_at_ >= 0 && now >= close_at_) {
        close();
    }
    if (Data::player.gems != kept_gems_ && now - kept_at_ >= kKeepEverySeconds) {
        keep_count();
    }
}

void WelcomeBack::snapshot_arrived() {
    const auto summary = welcome_summary(last_, Data::player.gems, Data::player.rate,
                                         unix_seconds(engine().utc_now()));
    if (summary) {
        (void)set_text(engine(), kPanelText, welcome_text(*summary, shown_notation(engine())));
        (void)set_panel_shown(engine(), kPanel, true);
        close_at_ = time().unscaled_time() + kShownSeconds;
    }
    // Stored whether or not the panel was shown, so the next session measures from this moment.
    keep_count();
}

void WelcomeBack::close() {
    close_at_ = -1;
    (void)set_panel_shown(engine(), kPanel, false);
}

void WelcomeBack::keep_count() {
    auto* prefs = engine().services().preferences;
    // Only a count of this screen's player, once the screen has read one from the server.
    if (prefs == nullptr || !compared_ || Data::player.Id != player_id_ ||
        !std::isfinite(Data::player.gems)) {
        return;
    }
    // Time and gems are noted together: update() writes again only when the gems differ from this
    // value and the interval has passed.
    kept_at_ = time().unscaled_time();
    kept_gems_ = Data::player.gems;
    prefs->set_string(preference_key(),
                      stored_count_text({Data::player.gems, unix_seconds(engine().utc_now())}));
    (void)prefs->save();  // a failure is logged by the store; the count stays pending
}

void WelcomeBack::on_application_pause(bool paused) {
    if (paused) {
        keep_count();
    }
}

void WelcomeBack::on_destroy() {
    keep_count();
}

}  // namespace game
