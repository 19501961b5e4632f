#pragma once

#include "game/models/Library.h"
#include "game/models/Player.h"
#include "platform/realtime/MessageReader.h"

// The handlers of the server's messages that carry a body. Each reads its body in order, stores
// each value as soon as it is read and raises its blackboard flag at the end. A body that ends
// early (or holds the wrong kinds) stops the handler at the missing value: what was read stays
// stored, the flag is not raised, and the handler returns false. Bytes after the last value are
// ignored. Session values go to Data.
namespace game::server_messages {

using platform::realtime::MessageReader;

// PLAYER_DATA: the full snapshot; raises characters_updated and initial_data.
bool read_player_data(MessageReader& reader, Player& player, Library& library);
// CLICK: gems, rate, clicks_remaining, per_click; raises update_received.
bool read_click(MessageReader& reader, Player& player, Library& library);
// UPDATE: as CLICK, then rank; raises update_received.
bool read_update(MessageReader& reader, Player& player, Library& library);
// BUY: item, count, rate, gems, clicks_remaining, per_click, enj_balance. The named counter
// ("c1" … "c19", "u2" … "u24") takes the count; "u2" also adds 4 per level to per_click. Raises
// characters_updated.
bool read_buy(MessageReader& reader, Player& player, Library& library);
// RANKINGS: board, own position, prize pool, winner count, prizes, personal prizes. The board and
// the prizes are stored together, as they came: a short prize list is kept short. total_winners
// is set only while it is 0. A board keeps its first Library::kMaxBoardRows entries (so does
// PREVIOUS_RANKINGS). Raises leaderBoardArrived.
bool read_rankings(MessageReader& reader, Library& library);
// PREVIOUS_RANKINGS: last week's winners; raises previousLeaderBoardArrived.
bool read_previous_rankings(MessageReader& reader, Library& library);
// ENJ_UPDATE: the ENJ balance; raises enj_balance_received.
bool read_enj_update(MessageReader& reader, Player& player, Library& library);
// NFT_WINNER: the prize name into nft_winner (the value is the signal; no flag), or behind it in
// nft_winners_waiting while it still holds one. An empty name shows nothing.
bool read_nft_winner(MessageReader& reader, Library& library);
// AXE: the equipped pickaxe; raises axe_updated.
bool read_axe(MessageReader& reader, Player& player, Library& library);

}  // namespace game::server_messages
