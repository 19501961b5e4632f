/*
 * Turns the bodies of server messages into changes to the Player record, the Library and Data.
 * Each reader takes its values in body order and returns false at the first one that fails. Player
 * fields are stored as they are read, so a failed message can leave some of them changed. Flags in
 * Library are raised only after the last read has succeeded, so a set flag means a complete
 * message.
 */
#include "game/networking/ServerMessages.h"

#include <string>
#include <vector>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Saturate.h"
#include "game/networking/PlayerSnapshot.h"
#include "platform/text/NumberFormat.h"

namespace game::server_messages {

bool read_player_data(MessageReader& reader, Player& player, Library& library) {
    if (!PlayerSnapshot::read(reader, player, Data::price_increase)) {
        return false;
    }
    library.characters_updated = true;
    library.initial_data = true;
    return true;
}

namespace {

// The four values CLICK and UPDATE begin with.
bool read_tap_state(MessageReader& reader, Player& player) {
    // The && chain evaluates left to right and stops at the first failure, so the order of the
    // operands is the order of the body and must not be rearranged.
    return reader.read_double(player.gems) && reader.read_double(player.rate) &&
           reader.read_int(player.clicks_remaining) && reader.read_int(player.per_click);
}

}  // namespace

// Raises the same flag as read_update, so the flag alone does not tell which of the two messages
// came.
bool read_click(MessageReader& reader, Player& player, Library& library) {
    if (!read_tap_state(reader, player)) {
        return false;
    }
    library.update_received = true;
    return true;
}

// The rank follows the four shared values; when it is missing those four are already stored, but
// the flag stays down.
bool read_update(MessageReader& reader, Player& player, Library& library) {
    if (!read_tap_state(reader, player) || !reader.read_int(player.rank)) {
        return false;
    }
    library.update_received = true;
    return true;
}

// The item and count go to locals first, because the item's name decides which counter the count
// belongs to.
bool read_buy(MessageReader& reader, Player& player, Library& library) {
    std::string item;
    std::int32_t count = 0;
    // rate comes before gems here, unlike CLICK and UPDATE.
    if (!reader.read_string(item) || !reader.read_int(count) || !reader.read_double(player.rate) ||
        !reader.read_double(player.gems) || !reader.read_int(player.clicks_remaining) ||
        !reader.read_int(player.per_click) || !reader.read_double(player.enj_balance)) {
        return false;
    }
    GameLog::LogMessage("Data.player.gems : " + platform::text::format_general(player.gems));
    // For an item without a counter the count is dropped, while the other values stay stored and
    // the message still succeeds. The count replaces the old one rather than adding to it.
    if (std::int32_t* counter = player.purchase_counter(item)) {
        *counter = count;
        // Works on the per_click just read, so a repeated message does not add up: 10 from the
        // server with a count of 3 gives 10 + 4 * 3 = 22 each time. A count of 1,000,000,000 would
        // add 4,000,000,000, more than an int32 can hold.
        if (item == "u2") {
            // Each level of the first upgrade is worth 4 gems per tap on top of the server's value.
            // Done in 64 bits and held to the int32 range: a huge or negative count from the
            // server must not overflow.
            player.per_click =
                saturate_int32(std::int64_t{player.per_click} + 4 * std::int64_t{count});
        }
    }
    library.characters_updated = true;
    return true;
}

// The lists, position and prize pool are held in locals until every read has succeeded, so a body
// that ends early leaves the previous board in place. The winner_count and personal prizes are
// written directly instead.
bool read_rankings(MessageReader& reader, Library& library) {
    std::vector<std::string> board;
    std::int32_t own_position = 0;
    double prize_pool = 0;
    if (!reader.read_string_array(board, Library::kMaxBoardRows) ||
        !reader.read_int(own_position) || !reader.read_double(prize_pool) ||
        !reader.read_int(library.winner_count)) {
        return false;
    }
    std::vector<double> prizes;
    if (!reader.read_double_array(prizes) || !reader.read_double(Data::personal_prizes)) {
        return false;
    }
    GameLog::LogMessage("rank " + std::to_string(own_position));
    library.leaderBoard = std::move(board);
    library.leaderPrizes = std::move(prizes);
    library.prizepool = prize_pool;
    library.total_gems = 0;
    library.leaderBoardMe = own_position;
    // Set from the first board that has rows and then kept by this reader: 50 rows followed by 40
    // leaves 50. An empty board leaves it at 0, so the next one decides.
    if (library.total_winners == 0) {
        library.total_winners = static_cast<std::int32_t>(library.leaderBoard.size());
    }
    library.leaderBoardArrived = true;
    return true;
}

// The old list is replaced only after the whole new one has been read.
bool read_previous_rankings(MessageReader& reader, Library& library) {
    std::vector<std::string> winners;
    if (!reader.read_string_array(winners, Library::kMaxBoardRows)) {
        return false;
    }
    library.previousleaderBoard = std::move(winners);
    library.previousLeaderBoardArrived = true;
    return true;
}

bool read_enj_update(MessageReader& reader, Player& player, Library& library) {
    if (!reader.read_double(player.enj_balance)) {
        return false;
    }
    library.enj_balance_received = true;
    return true;
}

// The first prize takes nft_winner and later ones queue behind it in order of arrival. Once the
// queue is full the newest is logged and dropped, and the result is still true because the message
// itself was well formed.
bool read_nft_winner(MessageReader& reader, Library& library) {
    std::string prize;
    if (!reader.read_string(prize)) {
        return false;
    }
    if (prize.empty()) {
        return true;  // nothing to show
    }
    if (library.nft_winner.empty()) {
        library.nft_winner = std::move(prize);
    } else if (library.nft_winners_waiting.size() < Library::kMaxWaitingPrizes) {
        library.nft_winners_waiting.push_back(std::move(prize));
    } else {
        GameLog::LogWarning("too many prizes waiting; dropped " + prize);
    }
    return true;
}

bool read_axe(MessageReader& reader, Player& player, Library& library) {
    if (!reader.read_int(player.p_active)) {
        return false;
    }
    library.axe_updated = true;
    return true;
}

}  // namespace game::server_messages
