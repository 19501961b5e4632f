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
    double prize = 0.0;  // what the entry wins if the season ended now
};

struct PastWinner {
    std::int32_t rank = 0;
    std::string display_name;
    std::int64_t score = 0;
    double prize = 0.0;
};

// The first Tuesday 12:00 UTC strictly after t (Unix seconds).
[[nodiscard]] std::int64_t next_season_end(std::int64_t unix_seconds);

// Splits pool among the qualified entries of a board (best first): at most kWinnerCount winners,
// weighted kWinnerCount, kWinnerCount - 1, ... by their place among winners. Fills prize.
void assign_prizes(std::vector<Standing>& board, double pool);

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
    // read alone, for a connection that only reads.
    [[nodiscard]] std::vector<Standing> stored_board();
    // The season open in the table, whether or not its end has passed.
    [[nodiscard]] std::optional<Season> open_season();
    // 1 + the number of players with a higher score this season.
    [[nodiscard]] std::int32_t rank_of(std::int64_t account_id);
    // The same for a score the account holds in memory: 1 + the other players above it.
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
    std::vector<Standing> standings();

    storage::Database& db_;
};

}  // namespace devserver::realtime
