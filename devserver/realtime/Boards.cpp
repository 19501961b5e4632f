#include "devserver/realtime/Boards.h"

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
    for (std::size_t i = 0; i < board.size(); ++i) {
        places_.try_emplace(board[i].account_id,
                            Place{static_cast<std::int32_t>(i + 1), board[i].prize});
    }
    frame_ = std::move(frame);
}

OutFrame LiveBoard::frame_for(std::int64_t account_id) const {
    Place place{0, 0.0};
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
