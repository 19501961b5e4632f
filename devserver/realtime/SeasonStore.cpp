#include "devserver/realtime/SeasonStore.h"

#include <algorithm>
#include <cmath>

#include "devserver/realtime/PlayerStore.h"
#include "devserver/realtime/Production.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::realtime {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kNoon = 12 * 3'600;
constexpr std::int64_t kTuesday = 2;  // 0 = Sunday; 1970-01-01 was a Thursday (4)
// The lock (Database::lock_operation) under which a season is opened or closed.
constexpr std::int64_t kSeasonChange = 7'267'063;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : (a - b + 1) / b;
}

}  // namespace

std::int64_t next_season_end(std::int64_t unix_seconds) {
    const std::int64_t day = floor_div(unix_seconds, kSecondsPerDay);
    for (std::int64_t d = day; d <= day + 7; ++d) {
        const std::int64_t weekday = ((d + 4) % 7 + 7) % 7;
        const std::int64_t end = d * kSecondsPerDay + kNoon;
        if (weekday == kTuesday && end > unix_seconds) {
            return end;
        }
    }
    return (day + 7) * kSecondsPerDay + kNoon;  // not reached: a week always holds a Tuesday
}

double prize_share(std::int64_t winner_place, std::int64_t winners, double pool) {
    if (winner_place < 1 || winner_place > winners || pool <= 0.0) {
        return 0.0;
    }
    const auto count = static_cast<double>(winners);
    const double weights = count * (count + 1.0) / 2.0;
    return pool * (count - static_cast<double>(winner_place - 1)) / weights;
}

std::optional<Season> SeasonStore::open_season() {
    auto statement = db_.prepare(
        "SELECT id, started_at, ends_at FROM seasons WHERE closed_at IS NULL"
        " ORDER BY id DESC LIMIT 1");
    if (!statement.step()) {
        return std::nullopt;
    }
    return Season{statement.column_int64(0), statement.column_int64(1), statement.column_int64(2)};
}

Season SeasonStore::open_next(std::int64_t from) {
    Season season{0, from, next_season_end(from)};
    auto insert = db_.prepare("INSERT INTO seasons(started_at, ends_at) VALUES(?, ?)");
    insert.bind(1, season.started_at).bind(2, season.ends_at);
    insert.execute();
    season.id = db_.last_insert_rowid();
    return season;
}

Season SeasonStore::current(platform::UtcTime now) {
    const std::int64_t seconds = unix_seconds(now);
    // Nearly always the season runs: one read, no transaction of its own.
    if (auto running = open_season(); running && running->ends_at > seconds) {
        return *running;
    }
    return db_.transaction([&] {
        auto season = open_season();
        if (season && season->ends_at > seconds) {
            return *season;
        }
        // Due (or none yet): once across every process, so read again under the lock.
        db_.lock_operation(kSeasonChange);
        season = open_season();
        if (!season) {
            return open_next(seconds);
        }
        if (season->ends_at > seconds) {
            return *season;
        }
        // Closed at its planned end; a server that was down over several ends closes one
        // season and starts the next from now.
        close(*season, season->ends_at);
        return open_next(seconds);
    });
}

Season SeasonStore::end_now(platform::UtcTime now) {
    const std::int64_t seconds = unix_seconds(now);
    return db_.transaction([&] {
        // A season runs even before anyone asked for it (nothing has opened its row yet): its
        // standings are ended too.
        db_.lock_operation(kSeasonChange);
        auto season = open_season();
        close(season ? *season : open_next(seconds), seconds);
        return open_next(seconds);
    });
}

std::vector<Standing> SeasonStore::standings(double pool) {
    // The board's order, equal scores by account: `place` numbers it, `tie_rank` counts the rows
    // above each one (equal scores share it), and the running count of the qualified (enough
    // adverts, a whole gem) numbers them among themselves, so that the first kWinnerCount win.
    // Two window passes: the rank and the running window, which place and count share.
    auto statement = db_.prepare(
        "SELECT p.account_id, a.display_name, p.season_gems, p.ads_this_week,"
        " RANK() OVER (ORDER BY p.season_gems DESC) AS tie_rank,"
        " ROW_NUMBER() OVER running AS place,"
        " SUM(CASE WHEN p.ads_this_week >= ?1 AND p.season_gems >= 1 THEN 1 ELSE 0 END)"
        " OVER running AS qualified_so_far,"
        " CASE WHEN p.ads_this_week >= ?1 AND p.season_gems >= 1 THEN 1 ELSE 0 END AS qualified"
        " FROM players p JOIN accounts a ON a.id = p.account_id"
        " WINDOW running AS (ORDER BY p.season_gems DESC, p.account_id"
        " ROWS UNBOUNDED PRECEDING)"
        " ORDER BY p.season_gems DESC, p.account_id");
    statement.bind(1, kQualifyingAdverts);
    std::vector<Standing> board;
    std::vector<std::int64_t> winner_places;  // 0 for an entry that does not qualify
    std::int64_t qualified = 0;
    while (statement.step()) {
        Standing entry;
        entry.account_id = statement.column_int64(0);
        entry.display_name = statement.column_text(1);
        entry.season_gems = statement.column_double(2);
        entry.score = static_cast<std::int64_t>(std::floor(entry.season_gems));
        entry.ads_this_week = statement.column_int(3);
        entry.rank = statement.column_int(4);
        entry.place = statement.column_int(5);
        qualified = statement.column_int64(6);
        winner_places.push_back(statement.column_int(7) == 1 ? qualified : 0);
        board.push_back(std::move(entry));
    }
    // The last running count is the number of the qualified.
    const std::int64_t winners = std::min<std::int64_t>(qualified, kWinnerCount);
    for (std::size_t i = 0; i < board.size(); ++i) {
        board[i].prize = prize_share(winner_places[i], winners, pool);
    }
    return board;
}

std::vector<Standing> SeasonStore::board(platform::UtcTime now) {
    (void)current(now);
    return stored_board();
}

std::vector<Standing> SeasonStore::stored_board() {
    return standings(storage::read_setting_double(db_, storage::setting::kPrizePool));
}

std::int32_t SeasonStore::rank_for(std::int64_t account_id, double score) {
    auto statement =
        db_.prepare("SELECT 1 + COUNT(*) FROM players WHERE season_gems > ? AND account_id <> ?");
    statement.bind(1, score).bind(2, account_id);
    return statement.step() ? statement.column_int(0) : 0;
}

void SeasonStore::close(const Season& season, std::int64_t closed_at) {
    // Credit everyone's production up to the end, so the final board is fair to players who
    // were offline; what they earn afterwards counts for the next season.
    PlayerStore players(db_);
    std::vector<std::int64_t> ids;
    {
        // Every record is rewritten: locked (in the order of their ids, as every writer of
        // several locks them) so that no process writes one meanwhile.
        auto all = db_.prepare(
            db_.dialect("SELECT account_id FROM players",
                        "SELECT account_id FROM players ORDER BY account_id FOR UPDATE"));
        while (all.step()) {
            ids.push_back(all.column_int64(0));
        }
    }
    const auto end = from_unix_ticks(closed_at * 10'000'000LL);
    for (const auto id : ids) {
        if (auto record = players.load(id)) {
            accrue(*record, end);
            players.save(*record);
        }
    }

    const auto final_board = stored_board();
    auto winner = db_.prepare(
        "INSERT INTO past_winners(season_id, rank, account_id, display_name, score, prize)"
        " VALUES(?, ?, ?, ?, ?, ?)");
    db_.exec("UPDATE players SET prize = 0, season_gems = 0, ads_this_week = 0");
    auto pay = db_.prepare(
        "UPDATE players SET prize = ?, enj_balance = enj_balance + ? WHERE account_id = ?");
    for (const auto& entry : final_board) {
        winner.reset();
        winner.bind(1, season.id)
            .bind(2, entry.place)
            .bind(3, entry.account_id)
            .bind(4, entry.display_name)
            .bind(5, entry.score)
            .bind(6, entry.prize);
        winner.execute();
        if (entry.prize > 0.0) {
            pay.reset();
            pay.bind(1, entry.prize).bind(2, entry.prize).bind(3, entry.account_id);
            pay.execute();
        }
    }
    auto mark = db_.prepare("UPDATE seasons SET closed_at = ? WHERE id = ?");
    mark.bind(1, closed_at).bind(2, season.id);
    mark.execute();
}

std::vector<PastWinner> SeasonStore::previous_winners() {
    auto statement = db_.prepare(
        "SELECT rank, display_name, score, prize FROM past_winners WHERE season_id ="
        " (SELECT id FROM seasons WHERE closed_at IS NOT NULL ORDER BY id DESC LIMIT 1)"
        " ORDER BY rank");
    std::vector<PastWinner> winners;
    while (statement.step()) {
        winners.push_back(PastWinner{statement.column_int(0), statement.column_text(1),
                                     statement.column_int64(2), statement.column_double(3)});
    }
    return winners;
}

bool SeasonStore::claim_device(std::int64_t season_id, const std::string& device_id,
                               std::int64_t account_id) {
    // One statement claims a free device and names the owner of a claimed one (the update
    // changes nothing): a login is a round trip shorter than a claim and a look apart.
    auto claim = db_.prepare(
        "INSERT INTO season_devices(season_id, device_id, account_id) VALUES(?, ?, ?)"
        " ON CONFLICT(season_id, device_id) DO UPDATE SET account_id = season_devices.account_id"
        " RETURNING account_id");
    claim.bind(1, season_id).bind(2, device_id).bind(3, account_id);
    return claim.step() && !claim.column_is_null(0) && claim.column_int64(0) == account_id;
}

}  // namespace devserver::realtime
