#include "devserver/admin/AdminCommands.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <ostream>

#include "devserver/DecimalText.h"
#include "devserver/admin/AdminHelpers.h"
#include "devserver/realtime/Messages.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/PlayerStore.h"
#include "devserver/realtime/Production.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::admin {
namespace {

// What the demo account always has at least.
constexpr double kDemoGems = 5'000;
constexpr int kDemoPickaxe = 1;

// Loads, changes and saves one record under the lock, in one transaction.
template <class F>
int change_record(AdminContext& c, const std::string& email, F&& change) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, email);
    if (!account) {
        return 1;
    }
    return c.db.transaction([&] {
        realtime::PlayerStore store(c.db);
        if (!store.load(account->id)) {  // made on first use
            return 1;
        }
        // Read again under the record's lock: what is changed is what is written.
        store.lock(account->id);
        auto record = store.load_existing(account->id);
        if (!record) {
            return 1;
        }
        const int code = change(*record);
        if (code == 0) {
            store.save(*record);
        }
        return code;
    });
}

int create_account(AdminContext& c, std::span<const std::string> args) {
    std::scoped_lock lock(c.db.mutex());
    const auto result = storage::create_account(c.db, args[0], args[1], args[2], now_seconds(c));
    switch (result.status) {
        case storage::CreateAccountStatus::Created:
            c.out << "created account " << result.id << "\n";
            return 0;
        case storage::CreateAccountStatus::EmailTaken:
            c.err << "e-mail already registered\n";
            return 1;
        case storage::CreateAccountStatus::NameTaken:
            c.err << "display name already taken\n";
            return 1;
        case storage::CreateAccountStatus::Invalid:
            break;
    }
    c.err << "e-mail and display name must not be empty\n";
    return 1;
}

int grant_gems(AdminContext& c, std::span<const std::string> args) {
    double amount = 0;
    if (!parse(args[1], amount) || !std::isfinite(amount)) {
        c.err << "AMOUNT must be a number\n";
        return 2;
    }
    return change_record(c, args[0], [&](realtime::PlayerRecord& record) {
        record.gems = std::max(0.0, record.gems + amount);
        c.out << "gems now " << format_number(record.gems) << "\n";
        return 0;
    });
}

int grant_pickaxe(AdminContext& c, std::span<const std::string> args) {
    int number = 0;
    int count = 1;
    if (!parse(args[1], number) || number < 1 || number > 28 ||
        (args.size() > 2 && (!parse(args[2], count) || count < 0))) {
        c.err << "NUMBER must be 1..28 and COUNT a count\n";
        return 2;
    }
    return change_record(c, args[0], [&](realtime::PlayerRecord& record) {
        record.pickaxe(number) = count;
        if (count == 0 && record.p_active == number) {
            record.p_active = 0;
        }
        c.out << "p" << number << " = " << count << "\n";
        return 0;
    });
}

int set_versions(AdminContext& c, std::span<const std::string> args) {
    const auto versions = storage::split_list(args[0]);
    if (versions.empty()) {
        c.err << "give at least one version\n";
        return 2;
    }
    storage::ServerSettings(c.db).set_accepted_versions(versions);
    c.out << "accepted versions: " << args[0] << "\n";
    return 0;
}

int set_setting(AdminContext& c, std::span<const std::string> args) {
    storage::ServerSettings(c.db).set(args[0], args[1]);
    c.out << args[0] << " = " << args[1] << "\n";
    return 0;
}

int award_nft(AdminContext& c, std::span<const std::string> args) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    auto insert =
        c.db.prepare("INSERT INTO nft_prizes(account_id, name, created_at) VALUES(?, ?, ?)");
    insert.bind(1, account->id).bind(2, args[1]).bind(3, now_seconds(c));
    insert.execute();
    c.out << "awarded " << args[1] << " to " << args[0] << "\n";
    return 0;
}

int end_season(AdminContext& c, std::span<const std::string>) {
    std::scoped_lock lock(c.db.mutex());
    const auto next = realtime::SeasonStore(c.db).end_now(c.clock.utc_now());
    c.out << "season ended; season " << next.id << " runs until " << next.ends_at << "\n";
    return 0;
}

// This week's standing of one player: adverts completed, score, and last week's prize, so that
// qualification, "Watch N ads" and the previous winner's panel can be played.
int set_ranking(AdminContext& c, std::span<const std::string> args) {
    std::int32_t adverts = 0;
    double score = 0;
    double prize = 0;
    if (!parse(args[1], adverts) || adverts < 0 || !parse(args[2], score) ||
        !std::isfinite(score) || score < 0 ||
        (args.size() > 3 && (!parse(args[3], prize) || !std::isfinite(prize) || prize < 0))) {
        c.err << "ADVERTS must be a count, SCORE and PRIZE amounts of 0 or more\n";
        return 2;
    }
    const bool with_prize = args.size() > 3;
    return change_record(c, args[0], [&](realtime::PlayerRecord& record) {
        record.ads_this_week = adverts;
        record.season_gems = score;
        if (with_prize) {
            record.prize = prize;
        }
        c.out << "adverts this week " << adverts << ", score " << format_number(score)
              << ", last week's prize " << format_number(record.prize) << "\n";
        return 0;
    });
}

// Players who only stand on the board: "Rival 1" … "Rival N" (e-mail rivalN@rivals.invalid)
// with scores falling from TOP_SCORE, each qualified. Rivals made by an earlier run get the new
// scores (a season's end sets them back to 0). Their password hash matches no password, so
// nobody logs in as them.
constexpr std::string_view kUnusableHash = "!";
constexpr std::int32_t kMaxRivals = 1'000'000;
constexpr std::int64_t kQualifyingRivalAdverts = realtime::kQualifyingAdverts;

int add_rivals(AdminContext& c, std::span<const std::string> args) {
    std::int32_t count = 0;
    double top = 1'000'000;
    if (!parse(args[0], count) || count < 1 || count > kMaxRivals ||
        (args.size() > 1 && (!parse(args[1], top) || !std::isfinite(top) || top < 0))) {
        c.err << "COUNT must be 1.." << kMaxRivals << " and TOP_SCORE an amount of 0 or more\n";
        return 2;
    }
    std::scoped_lock lock(c.db.mutex());
    const std::int64_t now = now_seconds(c);
    const std::int64_t added = c.db.transaction([&] {
        auto account = c.db.prepare(
            "INSERT INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, ?)");
        auto player = c.db.prepare(
            c.db.dialect("INSERT OR IGNORE INTO players(account_id) VALUES(?)",
                         "INSERT INTO players(account_id) VALUES(?) ON CONFLICT DO NOTHING"));
        auto standing = c.db.prepare(
            "UPDATE players SET season_gems = ?, ads_this_week = ?"
            " WHERE account_id = (SELECT id FROM accounts WHERE email = ?)");
        std::int64_t made = 0;
        for (std::int32_t i = 1; i <= count; ++i) {
            const std::string number = std::to_string(i);
            const std::string email = "rival" + number + "@rivals.invalid";
            account.reset();
            account.bind(1, email).bind(2, "Rival " + number).bind(3, kUnusableHash).bind(4, now);
            if (account.try_execute()) {
                player.reset();
                player.bind(1, c.db.last_insert_rowid());
                player.execute();
                ++made;
            }  // otherwise there from an earlier run (or the name is a player's)
            standing.reset();
            standing.bind(1, std::floor(top * static_cast<double>(count - i + 1) / count))
                .bind(2, kQualifyingRivalAdverts)
                .bind(3, email);
            standing.execute();
        }
        return made;
    });
    c.out << "added " << added << " rivals\n";
    return 0;
}

int make_session(AdminContext& c, std::span<const std::string> args) {
    std::scoped_lock lock(c.db.mutex());
    const auto account = account_of(c, args[0]);
    if (!account) {
        return 1;
    }
    // A realtime login is accepted only from the address the session names.
    const std::string peer = args.size() > 1 ? args[1] : std::string(kLoopbackPeer);
    c.out << storage::start_session(c.db, account->id, now_seconds(c), peer) << "\n";
    return 0;
}

// The advert counters and time stamps an admin may set, by the names the snapshot uses.
struct AdvertCounter {
    std::string_view name;
    std::int32_t realtime::PlayerRecord::*field;
};
constexpr AdvertCounter kAdvertCounters[] = {
    {"audio", &realtime::PlayerRecord::audio},
    {"video", &realtime::PlayerRecord::video},
    {"rectaudio", &realtime::PlayerRecord::rectaudio},
    {"iconaudio", &realtime::PlayerRecord::iconaudio},
    {"sceneaudio", &realtime::PlayerRecord::sceneaudio},
    {"ads_this_week", &realtime::PlayerRecord::ads_this_week},
};
struct AdvertStamp {
    std::string_view name;
    std::string realtime::PlayerRecord::*field;
};
constexpr AdvertStamp kAdvertStamps[] = {
    {"last_audio_timestamp", &realtime::PlayerRecord::last_audio_timestamp},
    {"last_ad_timestamp", &realtime::PlayerRecord::last_ad_timestamp},
};

void print_adverts(AdminContext& c, const realtime::PlayerRecord& record) {
    for (const auto& counter : kAdvertCounters) {
        c.out << counter.name << "=" << record.*counter.field << " ";
    }
    // The stamps only as present or not: their values change with every run. The video boost
    // as the whole minutes it has left, rounded up, so one just started reads 60min.
    c.out << "u18=" << record.upgrade(18);
    for (const auto& stamp : kAdvertStamps) {
        c.out << " " << stamp.name << ((record.*stamp.field).empty() ? "=none" : "=set");
    }
    const auto left = realtime::from_unix_ticks(record.video_boost_until_ticks) - c.clock.utc_now();
    if (left > platform::Ticks::zero()) {
        c.out << " video_boost=" << std::chrono::ceil<std::chrono::minutes>(left).count() << "min";
    } else {
        c.out << " video_boost=none";
    }
    c.out << "\n";
}

// A stamp's value: "ago:SECONDS" before the server's now, written as the server writes stamps,
// or empty (no advert yet).
std::optional<std::string> stamp_value(AdminContext& c, const std::string& value) {
    if (value.empty()) {
        return value;
    }
    if (value.starts_with("ago:")) {
        std::int64_t seconds = 0;
        if (!parse(value.substr(4), seconds) || seconds < 0) {
            return std::nullopt;
        }
        return realtime::round_trip_text(c.clock.utc_now() - std::chrono::seconds(seconds));
    }
    return std::nullopt;
}

// set-adverts EMAIL NAME=VALUE...: counters take counts, stamps "ago:SECONDS" or nothing, and
// video_boost the seconds the boost of the day's last video still runs (0 ends a boost).
int set_adverts(AdminContext& c, std::span<const std::string> args) {
    return change_record(c, args[0], [&](realtime::PlayerRecord& record) {
        // The values are today's: a day that has not been started yet would wipe them.
        const platform::UtcTime now = c.clock.utc_now();
        realtime::roll_day(record, now);
        std::optional<std::int64_t> boost_seconds;
        for (const std::string& assignment : args.subspan(1)) {
            const auto eq = assignment.find('=');
            const std::string name = assignment.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
            bool known = false;
            if (name == "video_boost") {
                std::int64_t seconds = 0;
                if (eq == std::string::npos || !parse(value, seconds) || seconds < 0 ||
                    seconds > std::int64_t{86'400}) {
                    c.err << "video_boost must be the seconds the boost still runs (0 to 86400)\n";
                    return 2;
                }
                boost_seconds = seconds;
                known = true;
            }
            for (const auto& counter : kAdvertCounters) {
                if (counter.name == name) {
                    std::int32_t count = 0;
                    if (eq == std::string::npos || !parse(value, count) || count < 0) {
                        c.err << name << " must be a count\n";
                        return 2;
                    }
                    record.*counter.field = count;
                    known = true;
                }
            }
            for (const auto& stamp : kAdvertStamps) {
                if (stamp.name == name) {
                    const auto text = stamp_value(c, value);
                    if (eq == std::string::npos || !text) {
                        c.err << name << " must be ago:SECONDS or empty\n";
                        return 2;
                    }
                    record.*stamp.field = *text;
                    known = true;
                }
            }
            if (!known) {
                c.err << "unknown advert value " << name << "\n";
                return 2;
            }
        }
        if (boost_seconds == 0) {
            record.video_boost_until_ticks = 0;
        } else if (boost_seconds) {
            // A running boost is the one the last video earned: every video today has had its
            // boost, so only a video watched from now on earns another.
            record.video_boost_until_ticks =
                realtime::unix_ticks(now + std::chrono::seconds(*boost_seconds));
            record.video_boosts = record.video;
        }
        print_adverts(c, record);
        return 0;
    });
}

int show_adverts(AdminContext& c, std::span<const std::string> args) {
    return change_record(c, args[0], [&](realtime::PlayerRecord& record) {
        print_adverts(c, record);
        return 0;
    });
}

}  // namespace

std::vector<AdminCommand> core_admin_commands() {
    return {
        command("create-account", "EMAIL NAME PASSWORD", {3, 3}, create_account),
        command("grant-gems", "EMAIL AMOUNT", {2, 2}, grant_gems),
        command("grant-pickaxe", "EMAIL NUMBER [COUNT]", {2, 3}, grant_pickaxe),
        command("set-versions", "VERSION[,VERSION...]", {1, 1}, set_versions),
        command("set-setting", "KEY VALUE", {2, 2}, set_setting),
        command("award-nft", "EMAIL PRIZE_NAME", {2, 2}, award_nft),
        command("end-season", "", {0, 0}, end_season),
        command("set-ranking", "EMAIL ADVERTS SCORE [PRIZE]", {3, 4}, set_ranking),
        command("add-rivals", "COUNT [TOP_SCORE]", {1, 2}, add_rivals),
        command("make-session", "EMAIL [PEER_ADDRESS, default 127.0.0.1]", {1, 2}, make_session),
        command("set-adverts",
                "EMAIL NAME=VALUE... (audio video rectaudio iconaudio sceneaudio ads_this_week; "
                "last_audio_timestamp last_ad_timestamp = ago:SECONDS | empty; "
                "video_boost = SECONDS left | 0)",
                {2, 10}, set_adverts),
        command("show-adverts", "EMAIL", {1, 1}, show_adverts),
    };
}

int run_admin_command(AdminContext& context, const std::vector<AdminCommand>& commands,
                      std::span<const std::string> args) {
    if (!args.empty()) {
        for (const auto& entry : commands) {
            if (entry.name == args[0]) {
                try {
                    return entry.handler(context, args.subspan(1));
                } catch (const storage::DatabaseError& error) {
                    context.err << "database error: " << error.what() << "\n";
                    return 1;
                }
            }
        }
        context.err << "unknown command " << args[0] << "\n";
    }
    print_admin_commands(context.err, commands);
    return 2;
}

void print_admin_commands(std::ostream& out, const std::vector<AdminCommand>& commands) {
    out << "commands:\n";
    for (const auto& entry : commands) {
        out << "  " << entry.name;
        if (!entry.usage.empty()) {
            out << " " << entry.usage;
        }
        out << "\n";
    }
}

namespace {

// The demo account's login and session; its record is topped up by ensure_demo_account.
int ensure_demo_login(AdminContext& c, std::string_view password) {
    std::scoped_lock lock(c.db.mutex());
    auto account = storage::find_account_by_email(c.db, kDemoEmail);
    if (!account) {
        const auto created =
            storage::create_account(c.db, kDemoEmail, kDemoName, password, now_seconds(c));
        if (created.status != storage::CreateAccountStatus::Created) {
            c.err << "could not create the demo account\n";
            return 1;
        }
        account = storage::find_account_by_id(c.db, created.id);
    } else {
        auto update = c.db.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?");
        update.bind(1, storage::hash_password(password)).bind(2, account->id);
        update.execute();
    }
    // A fresh session on every start: an old one may have expired.
    (void)storage::start_session(c.db, account->id, now_seconds(c), kLoopbackPeer);
    // scripts/run reads the e-mail and the password from this line.
    c.out << "demo account: email=" << kDemoEmail << " password=" << password
          << " (development only)\n";
    return 0;
}

}  // namespace

int ensure_demo_account(AdminContext& c, std::string_view password) {
    if (const int code = ensure_demo_login(c, password); code != 0) {
        return code;
    }
    // Enough to play with on every start: gems for a goblin and an upgrade, and one pickaxe to
    // equip.
    return change_record(c, std::string(kDemoEmail), [](realtime::PlayerRecord& record) {
        record.gems = std::max(record.gems, kDemoGems);
        record.pickaxe(kDemoPickaxe) = std::max(record.pickaxe(kDemoPickaxe), 1);
        return 0;
    });
}

}  // namespace devserver::admin
