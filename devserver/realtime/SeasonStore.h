#pragma once

// The weekly season: when it ends, who stands where, who won what, and which device belongs to
// which account. A season ends on a Tuesday at 12:00 UTC, or when an admin ends it; ending it
// freezes its board into past winners, pays the prizes into the winners' ENJ balance and starts
// the weekly counters of every player afresh.
//
// The caller holds db.mutex() (see Database.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devserver/storage/Database.h"
#include "platform/time/UtcTime.h"

namespace devserver::realtime {

// The number of prize winners on a season's board. The board itself holds every player, however
// many there are.
inline constexpr int kWinnerCount = 50;
// Adverts a player completes in a week to qualify for a prize.
inline constexpr int kQualifyingAdverts = 30;

struct Season {
    std::int64_t id = 0;
    std::int64_t started_at = 0;  // Unix seconds
    std::int64_t ends_at = 0;
};

struct Standing {
    std::int64_t account_id = 0;
    std::string display_name;
    std::int64_t score = 0;  // whole gems mined this season
    std::int32_t ads_this_week = 0;
    double prize = 0.0;        // what the entry wins if the season ended now
    std::int32_t place = 0;    // its line on the board: equal scores in account order
    std::int32_t rank = 0;     // 1 + the players with more gems: equal scores share it
    double season_gems = 0.0;  // the exact gems the places and ranks compare
};

struct PastWinner {
    std::int32_t rank = 0;
    std::string display_name;
    std::int64_t score = 0;
    double prize = 0.0;
};

// The first Tuesday 12:00 UTC strictly after t (Unix seconds).
[[nodiscard]] std::int64_t next_season_end(std::int64_t unix_seconds);

// The share of pool that the winner at winner_place (1 = the best qualified entry) takes among
// `winners` winners, weighted winners, winners - 1, ... 1 by place; 0 outside 1..winners.
[[nodiscard]] double prize_share(std::int64_t winner_place, std::int64_t winners, double pool);

class SeasonStore {
  public:
    explicit SeasonStore(storage::Database& db) : db_(db) {}

    // The open season at now; a season whose end has passed is closed first (and the next one
    // opened), so the answer is always a season that runs at now.
    [[nodiscard]] Season current(platform::UtcTime now);
    // Ends the open season at now, whatever its planned end, and opens the next.
    Season end_now(platform::UtcTime now);

    // This season's board, best first, with the prizes it would pay now.
    [[nodiscard]] std::vector<Standing> board(platform::UtcTime now);
    // The board as stored, with its prizes, without closing a season whose end has passed: a
    // read alone, for a connection that only reads. One query ranks it: its places, ranks and
    // winners are the database's window functions over the season's rows.
    [[nodiscard]] std::vector<Standing> stored_board();
    // The season open in the table, whether or not its end has passed.
    [[nodiscard]] std::optional<Season> open_season();
    // The rank of a score the account holds in memory: 1 + the other players above it. One
    // count over the table; a board at hand answers the same (LiveBoard::rank_for).
    [[nodiscard]] std::int32_t rank_for(std::int64_t account_id, double score);
    // The final board of the last closed season (empty before the first one closes).
    [[nodiscard]] std::vector<PastWinner> previous_winners();

    // Binds device to account for the season; false when another account holds it or held it
    // (a deleted account keeps its devices for the season).
    [[nodiscard]] bool claim_device(std::int64_t season_id, const std::string& device_id,
                                    std::int64_t account_id);

  private:
    void close(const Season& season, std::int64_t closed_at);
    Season open_next(std::int64_t from);
    std::vector<Standing> standings(double pool);

    storage::Database& db_;
};

}  // namespace devserver::realtime
