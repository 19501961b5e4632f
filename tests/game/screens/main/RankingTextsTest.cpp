// The rankings' texts: prize columns by rank, the prize amounts of both weeks, names cut to 15
// characters, the board read from the server's entries, and the player's own row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/main/RankingTexts.h"

namespace game {
namespace {

TEST(RankingTexts, PrizeAmountsOfBothWeeks) {
    struct Case {
        double prize;
        const char* live;      // this week: cut to the places of its band
        const char* previous;  // last week: rounded by the number format
    };
    const Case cases[] = {
        {12.37, "12.3", "12"},
        {0.0567, "0.05", "0.06"},
        {0.00891, "0.008", "0.009"},
        {10, "10", "10"},
        {0.53, "0.53", "0.53"},
        {0.29, "0.29", "0.29"},
        {2.3, "2.3", "2.30"},
        {9.95, "9.95", "9.95"},
        {25.4, "25.4", "25"},
        {1234, "1234", "1,234"},
        {0.005, "0.005", "0.005"},
        {0.5, "0.5", "0.50"},
        {0, "0", "0.000"},
        {9.999, "9.99", "10.00"},
        {0.0099999, "0.009", "0.010"},
        {1234.56, "1234.5", "1,235"},
        {0.01, "0.01", "0.01"},
        {1e-9, "0", "0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(live_prize_text(c.prize), c.live) << c.prize;
        EXPECT_EQ(previous_prize_text(c.prize), c.previous) << c.prize;
    }
}

// Rounding down in binary reads too low for about one amount in sixteen; cutting the decimal text
// never does.
TEST(RankingTexts, EveryTwoDecimalAmountReadsAsItself) {
    for (int cents = 1; cents < 1000; ++cents) {
        const double prize = cents / 100.0;
        std::string expected = std::to_string(cents / 100) + "." + std::to_string(cents / 10 % 10) +
                               std::to_string(cents % 10);
        while (expected.back() == '0') {
            expected.pop_back();
        }
        if (expected.back() == '.') {
            expected.pop_back();
        }
        ASSERT_EQ(live_prize_text(prize), expected) << cents;
    }
}

TEST(RankingTexts, SecondAndThirdPrizeColumnsByRank) {
    struct Case {
        std::size_t rank;  // 1-based
        const char* second;
        const char* third;
    };
    const Case cases[] = {{1, "700", "1"}, {2, "693", "1"}, {100, "7", "1"},
                          {101, "", "1"},  {200, "", "1"},  {201, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(second_prize_text(c.rank - 1), c.second) << c.rank;
        EXPECT_EQ(third_prize_text(c.rank - 1), c.third) << c.rank;
    }
}

TEST(RankingTexts, NamesAreDecodedAndCutAtACharacterBoundary) {
    struct Case {
        const char* encoded;
        const char* shown;
    };
    const Case cases[] = {
        {"Goblin%20King", "Goblin King"},
        {"abcdefghijklmnop", "abcdefghijklmno"},  // 16 characters: the 16th goes
        {"abcdefghijklmno", "abcdefghijklmno"},
        // 14 ASCII characters, then "é" (two bytes) as the 15th and "ü" as the 16th.
        {"abcdefghijklmn%C3%A9%C3%BC", "abcdefghijklmn\xC3\xA9"},
        // 15th character "€" (three bytes), the cut falls after it.
        {"abcdefghijklmn%E2%82%ACx", "abcdefghijklmn\xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_name(c.encoded), c.shown) << c.encoded;
    }
}

TEST(RankingTexts, TheLiveBoardSkipsBadEntriesAndKeepsTheRankByIndex) {
    const std::vector<std::string> entries = {"Ann#5000", "broken", "Bob%20B#notanumber", "Cy#300",
                                              "Di#7"};
    const std::vector<double> prizes = {12.37, 1, 2, 0.0567};  // one prize short
    const auto board = read_live_board(entries, prizes, "Cy");
    ASSERT_EQ(board.rows.size(), 3U);
    EXPECT_EQ(board.rows[0], (RankingInfo{"1", "Ann", "5.00 K", "12.3", "700", "1"}));
    EXPECT_EQ(board.rows[1], (RankingInfo{"4", "Cy", "300.00", "0.05", "679", "1"}));
    EXPECT_EQ(board.rows[2], (RankingInfo{"5", "Di", "7.00", "", "672", "1"}));  // no prize
    EXPECT_EQ(board.own_rank, 4);
    EXPECT_EQ(board.own_score, 300);
    EXPECT_EQ(board.own_prize, "0.05");
}

TEST(RankingTexts, TheOwnEntryIsFoundByTheNameAsSentAndTheLastMatchWins) {
    const std::vector<std::string> entries = {"Goblin%20King#900", "Goblin King#800",
                                              "Goblin%20King#700"};
    const auto board = read_live_board(entries, {3, 2, 1}, "Goblin%20King");
    EXPECT_EQ(board.own_rank, 3);
    EXPECT_EQ(board.own_score, 700);
}

TEST(RankingTexts, ASecondBoardReplacesTheFirst) {
    LiveBoard board;
    read_live_board_into(board, {"A#1", "B#2", "Me#3"}, {1, 1, 1}, "Me");
    read_live_board_into(board, {"Z#9"}, {}, "Me");
    ASSERT_EQ(board.rows.size(), 1U);
    EXPECT_EQ(board.rows[0], (RankingInfo{"1", "Z", "9.00", "", "700", "1"}));
    EXPECT_EQ(board.own_rank, 0);
    EXPECT_EQ(board.own_prize, "");
}

TEST(RankingTexts, TheOwnRow) {
    const auto board =
        read_live_board({"A#1", "B#2", "C#3", "Me#12345", "E#5"}, {5, 4, 3, 2, 1}, "Me");
    struct Case {
        std::int32_t ads;
        const char* rank;
    };
    for (const auto& c :
         {Case{12, "Watch 18 ads"}, Case{29, "Watch 1 ads"}, Case{30, "4"}, Case{45, "4"}}) {
        const auto texts = own_row_texts(board, "Me", c.ads);
        EXPECT_EQ(texts.rank, c.rank) << c.ads;
        EXPECT_EQ(texts.score, "12.35 K");
        EXPECT_EQ(texts.prize, "2");
    }
    const auto absent = own_row_texts(read_live_board({"A#1"}, {1}, "Me"), "Me", 40);
    EXPECT_EQ(absent.rank, "?");
    EXPECT_EQ(absent.score, std::nullopt);  // left as it was
    EXPECT_EQ(absent.prize, "");
    EXPECT_EQ(own_row_texts(board, "A%20very%20long%20goblin%20name", 0).name, "A very long gob");
}

TEST(RankingTexts, LastWeeksBoard) {
    std::vector<RankingInfo> rows(5);  // left from an earlier board
    read_previous_board_into(rows, {"1#Ann%20A#12345#25.4", "2#Bob#900#0.500000", "3#bad#x#1",
                                    "4#Cy#10", "5#Di#1#0.005"});
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0], (RankingInfo{"1", "Ann A", "12.35 K", "25", "", ""}));
    EXPECT_EQ(rows[1], (RankingInfo{"2", "Bob", "900.00", "0.50", "", ""}));
    EXPECT_EQ(rows[2], (RankingInfo{"5", "Di", "1.00", "0.005", "", ""}));
}

TEST(RankingTexts, WebListRecords) {
    const auto row = read_web_ranking("r:3|g:1234567|n:Goblin%20King|p:250");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->rank, 3);
    EXPECT_EQ(row->score, 1234567);
    EXPECT_EQ(row->name, "Goblin King");
    EXPECT_EQ(row->prize, 250);
    // The player's own row: the display name as sent is encoded, the row's name decoded; both
    // are compared decoded, so a name with a space is found.
    EXPECT_TRUE(is_own_web_row(*row, "Goblin%20King"));
    EXPECT_FALSE(is_own_web_row(*row, "Goblin%20Queen"));
    for (const char* bad :
         {"", "r:x|g:1|n:a|p:1", "r:1|g:1.5|n:a|p:1", "r:1|g:1|n:a", "r:1|g:1|n:a|p:99999999999"}) {
        EXPECT_FALSE(read_web_ranking(bad)) << bad;
    }
}

TEST(RankingTexts, PanelTexts) {
    EXPECT_EQ(winners_count_text(50), "50\nplayers");
    EXPECT_EQ(qualification_text(12),
              "To qualify for a ranked prize complete 30 adverts \n\n12/30 adverts completed");
    EXPECT_EQ(review_text(1.5),
              "Congrats you won 1.500 Enj in last weeks competition. \r\n\r\nYour Enj has been "
              "added to your account.\r\n\r\nEnjoying Delvora? Leave us a review & share your "
              "thoughts.");
}

}  // namespace
}  // namespace game
