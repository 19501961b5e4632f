#pragma once

// The realtime rankings replies, built once per board for every player: RANKINGS is the same
// frame for everyone but for the player's own place and prize (12 bytes, put in at their
// offsets); PREVIOUS_RANKINGS is the same for everyone. The board also answers the rank an
// UPDATE carries, from the ranks the database gave its entries.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "devserver/realtime/OutFrame.h"
#include "devserver/realtime/SeasonStore.h"

namespace devserver::realtime {

class LiveBoard {
  public:
    LiveBoard(const std::vector<Standing>& board, double prize_pool);

    // The RANKINGS frame as account_id receives it (its place 0 when it is not on the board).
    [[nodiscard]] OutFrame frame_for(std::int64_t account_id) const;
    [[nodiscard]] std::size_t size_bytes() const { return frame_->size(); }

    // The rank of season_gems, the score account_id holds in memory, among the other entries:
    // 1 + those above it, equal scores sharing a rank; the account's own entry, at its stored
    // score, is not counted.
    [[nodiscard]] std::int32_t rank_for(std::int64_t account_id, double season_gems) const;

  private:
    struct Place {
        std::int32_t position;
        double prize;
        double season_gems;
    };
    SharedBytes frame_;
    std::size_t own_position_at_ = 0;
    std::size_t own_prize_at_ = 0;
    std::unordered_map<std::int64_t, Place> places_;
    // Every entry's exact score (best first) and its rank, as the board holds them.
    std::vector<double> scores_;
    std::vector<std::int32_t> ranks_;
};

// The PREVIOUS_RANKINGS frame of the last closed season.
[[nodiscard]] SharedBytes previous_board_frame(const std::vector<PastWinner>& winners);

}  // namespace devserver::realtime
