#include "devserver/realtime/Boards.h"

#include <algorithm>

#include "devserver/realtime/Messages.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageWriter.h"

namespace devserver::realtime {
namespace {

namespace rt = platform::realtime;

constexpr std::size_t kIntSize = 4;
constexpr std::size_t kDoubleSize = 8;

}  // namespace

LiveBoard::LiveBoard(const std::vector<Standing>& board, double prize_pool) {
    // Written for nobody (no account has id 0): place 0 and prize 0, overwritten per player.
    auto reply = rankings_reply(board, 0, prize_pool);
    auto frame = std::make_shared<std::vector<std::uint8_t>>(
        rt::encode_frame(0, wire(Tag::RANKINGS), reply.body));
    // The body ends: own place (int), pool (double), winners (int), prizes (int count and one
    // double each), own prize (double).
    own_prize_at_ = frame->size() - kDoubleSize;
    own_position_at_ =
        own_prize_at_ - (kIntSize + board.size() * kDoubleSize) - kIntSize - kDoubleSize - kIntSize;
    places_.reserve(board.size());
    scores_.reserve(board.size());
    ranks_.reserve(board.size());
    for (const auto& entry : board) {
        places_.try_emplace(entry.account_id, Place{entry.place, entry.prize, entry.season_gems});
        scores_.push_back(entry.season_gems);
        ranks_.push_back(entry.rank);
    }
    frame_ = std::move(frame);
}

std::int32_t LiveBoard::rank_for(std::int64_t account_id, double season_gems) const {
    // The first entry at or below the score holds the rank the score takes: its own rank
    // counts the entries above it, all of them above the score. Below every entry: one more
    // than there are entries.
    const auto below = std::partition_point(scores_.begin(), scores_.end(),
                                            [&](double score) { return score > season_gems; });
    const auto at = static_cast<std::size_t>(below - scores_.begin());
    std::int32_t rank =
        at < ranks_.size() ? ranks_[at] : static_cast<std::int32_t>(ranks_.size()) + 1;
    if (const auto own = places_.find(account_id);
        own != places_.end() && own->second.season_gems > season_gems) {
        --rank;  // its own stored entry was counted above its score in memory
    }
    return rank;
}

OutFrame LiveBoard::frame_for(std::int64_t account_id) const {
    Place place{0, 0.0, 0.0};
    if (const auto found = places_.find(account_id); found != places_.end()) {
        place = found->second;
    }
    rt::MessageWriter position;
    position.write_int(place.position);
    rt::MessageWriter prize;
    prize.write_double(place.prize);
    return OutFrame::shared(frame_,
                            {{own_position_at_, position.take()}, {own_prize_at_, prize.take()}});
}

SharedBytes previous_board_frame(const std::vector<PastWinner>& winners) {
    const auto reply = previous_rankings_reply(winners);
    return std::make_shared<const std::vector<std::uint8_t>>(
        rt::encode_frame(0, wire(Tag::PREVIOUS_RANKINGS), reply.body));
}

}  // namespace devserver::realtime
