// The web rankings list read into the rows of the recycling list: the row texts, the player's
// own row and the pool, records that do not read, and the cap on the rows kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/models/Library.h"
#include "game/screens/main/WebRankingBoard.h"

namespace game {
namespace {

std::string record(int rank, const std::string& name, int prize) {
    return "r:" + std::to_string(rank) + "|g:" + std::to_string(1000 * rank) + "|n:" + name +
           "|p:" + std::to_string(prize);
}

// `count` records "Rival <rank>", each with a prize of 1, joined by ";".
std::string list_of(std::size_t count) {
    std::string reply;
    for (std::size_t k = 1; k <= count; ++k) {
        reply += record(static_cast<int>(k), "Rival%20" + std::to_string(k), 1) + ";";
    }
    return reply;
}

TEST(WebRankingBoard, RowsOwnRowAndPoolAndRecordsThatDoNotRead) {
    std::vector<RankingInfo> rows{{"old", "old", "", "", "", ""}};
    const std::string reply = record(1, "Ann", 700) + ";garbage;" +
                              record(2, "GoblinKingOfOre%21", 250) + ";r:3|g:x|n:bad|p:1;";
    const auto board = read_web_board_into(rows, reply, "GoblinKingOfOre%21", 10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (RankingInfo{"1", "Ann", "1.00 K", "700", "", ""}));
    EXPECT_EQ(rows[1].name, "GoblinKingOfOre") << "cut to 15 characters";
    EXPECT_EQ(board.pool, 950);
    EXPECT_EQ(board.own_rank, 2);
    EXPECT_EQ(board.own_score, 2000);
    EXPECT_EQ(board.own_prize, "250");
    EXPECT_EQ(board.dropped_records, 0u);
}

TEST(WebRankingBoard, KeepsAtMostTheCapOfALongList) {
    constexpr std::size_t kCap = Library::kMaxBoardRows;
    struct Case {
        const char* label;
        std::size_t records;
        std::size_t kept;
    };
    // 246,021 records is what an 8 MiB reply of short names holds.
    const Case cases[] = {
        {"at the cap", kCap, kCap},
        {"one above the cap", kCap + 1, kCap},
        {"a reply of 246,021 records", 246'021, kCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<RankingInfo> rows;
        const std::string reply = list_of(c.records);
        const auto board = read_web_board_into(rows, reply, "Rival%20" + std::to_string(c.records),
                                               Library::kMaxBoardRows);
        ASSERT_EQ(rows.size(), c.kept);
        EXPECT_EQ(rows.back().rank, std::to_string(c.kept));
        EXPECT_EQ(board.dropped_records, c.records - c.kept);
        EXPECT_EQ(board.pool, static_cast<std::int64_t>(c.kept));
        // The player's row is found only among the kept rows.
        EXPECT_EQ(board.own_rank, c.records == c.kept ? static_cast<std::int32_t>(c.kept) : 0);
    }
}

}  // namespace
}  // namespace game
