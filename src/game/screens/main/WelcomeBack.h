#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/screens/main/Notation.h"
#include "platform/engine/Behaviour.h"

namespace game {

// The gem count this device last saw of a player, and when: kept in the preferences under the
// player's id, never sent anywhere.
struct LastSeenCount {
    double gems = 0;
    std::int64_t unix_seconds = 0;
};

// What the welcome-back panel says.
struct WelcomeSummary {
    std::int64_t seconds_away = 0;
    double mined = 0;
};

// The summary when the player's gems grew by more than one minute of their production (gems per
// minute, more than none) since the count this device last saw; nullopt otherwise (no count
// kept, no production, a clock that ran back to before the count).
[[nodiscard]] std::optional<WelcomeSummary> welcome_summary(
    const std::optional<LastSeenCount>& last, double gems_now, double rate_per_minute,
    std::int64_t now_unix_seconds);
// "You were away for 2 h 5 min.\nYour goblins mined 12.3 K gems meanwhile."
[[nodiscard]] std::string welcome_text(const WelcomeSummary& summary, Notation notation);
// "45 s", "12 min", "2 h 5 min", "3 d 4 h".
[[nodiscard]] std::string away_text(std::int64_t seconds);

// The stored form of a count ("gems unix_seconds"), and the count again; nullopt for a text
// that is not one.
[[nodiscard]] std::string stored_count_text(const LastSeenCount& count);
[[nodiscard]] std::optional<LastSeenCount> read_stored_count(std::string_view text);

// The welcome-back panel (its own canvas, "Canvas_WelcomeBack", drawn beneath the game's
// panels and holding no backdrop, so it never stands in their way). When the first snapshot of
// the main screen arrives it compares the gems with the count kept from the last session on this
// device; if the goblins mined more than a minute's worth meanwhile, the panel says for how long
// the player was away and what was mined. It closes after six seconds, or on a tap (its close
// button covers the whole panel). From then on it keeps the count the device sees.
class WelcomeBack final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "WelcomeBack";
    static constexpr double kShownSeconds = 6.0;
    // A count seen is kept at most this often while the screen runs, and when it goes.
    static constexpr double kKeepEverySeconds = 10.0;

    WelcomeBack();
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void start() override;
    void update() override;
    void on_application_pause(bool paused) override;
    void on_destroy() override;

    void close();  // the panel's close button

  private:
    [[nodiscard]] std::string preference_key() const;
    void snapshot_arrived();
    void keep_count();

    std::optional<LastSeenCount> last_;
    bool compared_ = false;
    double close_at_ = -1;  // unscaled time
    double kept_at_ = -1;
    double kept_gems_ = -1;
    std::int32_t player_id_ = 0;
};

}  // namespace game
