// The rankings boards as the RANKINGS and PREVIOUS_RANKINGS replies fill them: arbitrary entries
// and prizes read into this week's and last week's rows, the player's own row, and every prize
// column text for arbitrary amounts.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "game/screens/main/RankingTexts.h"

namespace {

// Assembles eight bytes, highest first, into the bit pattern of a double, so NaN, infinities and
// negative values turn up too. Bytes 3F F0 followed by six zeros give 1.0; exhausted input gives
// 0.0.
double read_double(delvora::fuzz::FuzzInput& input) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | input.byte();
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    const std::string display_name = input.text(40);
    // Ranges from -100 to 65435, so negative counts are tried as well.
    const std::int32_t ads_this_week = static_cast<std::int32_t>(input.u16()) - 100;
    std::vector<double> prizes(input.byte() % 8);
    for (double& prize : prizes) {
        prize = read_double(input);
        (void)game::live_prize_text(prize);
        (void)game::previous_prize_text(prize);
    }
    std::vector<std::string> entries;
    // Each text() call consumes at least one byte while input remains, so the loop ends even when
    // the texts are empty.
    while (!input.empty() && entries.size() < 64) {
        entries.push_back(input.text(128));
    }

    const auto board = game::read_live_board(entries, prizes, display_name);
    if (board.rows.size() > entries.size()) {
        delvora::fuzz::fail("more rows than entries");
    }
    (void)game::own_row_texts(board, display_name, ads_this_week);
    // The copy already holds rows, so the refill shows whether old ones are left behind or counted
    // twice.
    game::LiveBoard again = board;
    game::read_live_board_into(again, entries, prizes, display_name);
    if (again.rows.size() != board.rows.size() || again.own_rank != board.own_rank) {
        delvora::fuzz::fail("refilling a board in place reads it differently");
    }
    std::vector<game::RankingInfo> previous;
    game::read_previous_board_into(previous, entries);
    if (previous.size() > entries.size()) {
        delvora::fuzz::fail("more previous rows than entries");
    }
    // Runs past the number of entries: with none, i takes 0, 50, 100, 150 and 200.
    for (std::size_t i = 0; i < entries.size() + 201; i += 50) {
        (void)game::second_prize_text(i);
        (void)game::third_prize_text(i);
    }
    return 0;
}
