#pragma once

// The bodies of the messages the server sends, built from a game record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/realtime/OutFrame.h"
#include "devserver/realtime/PlayerRecord.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/realtime/SeasonStore.h"
#include "platform/time/UtcTime.h"

namespace devserver::realtime {

struct Outgoing {
    Tag tag;
    std::vector<std::uint8_t> body;
    // The batch of writes (see storage::GroupCommit) this message reports on; it may be sent
    // only once that batch is on disk. 0: nothing to wait for.
    std::uint64_t durable_after = 0;
    // A frame built beforehand (a board shared by every player), sent instead of tag and body.
    std::optional<OutFrame> prebuilt = std::nullopt;
};

// Percent-encodes every byte except unreserved characters (A-Z a-z 0-9 - _ . ~), so that a name
// never carries the "#" that separates board fields.
[[nodiscard]] std::string url_encode(std::string_view text);
// An instant in the round-trip form "2026-03-01T12:00:00.0000000Z".
[[nodiscard]] std::string round_trip_text(platform::UtcTime t);

// The 111 values of the snapshot, in the client's read order.
[[nodiscard]] Outgoing player_data(const PlayerRecord& record, platform::UtcTime now,
                                   double price_increase);
[[nodiscard]] Outgoing click_reply(const PlayerRecord& record, platform::UtcTime now);
[[nodiscard]] Outgoing update_reply(const PlayerRecord& record, platform::UtcTime now,
                                    std::int32_t rank);
// counter: "c1" .. "c19" / "u2" .. "u24"; count its value after the purchase.
[[nodiscard]] Outgoing buy_reply(const PlayerRecord& record, platform::UtcTime now,
                                 std::string_view counter, std::int32_t count);
// board: best first, as SeasonStore ranks it; the player's own position is its entry's place.
[[nodiscard]] Outgoing rankings_reply(const std::vector<Standing>& board, std::int64_t account_id,
                                      double prize_pool);
[[nodiscard]] Outgoing previous_rankings_reply(const std::vector<PastWinner>& winners);
[[nodiscard]] Outgoing enj_reply(double enj_balance);
[[nodiscard]] Outgoing axe_reply(std::int32_t p_active);
[[nodiscard]] Outgoing nft_winner(std::string_view prize_name);
[[nodiscard]] Outgoing empty_message(Tag tag);

}  // namespace devserver::realtime
