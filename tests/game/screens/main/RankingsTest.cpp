// The rankings on the real main-screen layout: what showing them asks of the server, the board
// in its recycling list with the player's own row, the qualification and previous-winner panels,
// and last week's board.

#include <string>
#include <vector>

#include "MainScreenFixture.h"
#include "game/screens/main/RankingLists.h"
#include "game/screens/main/Rankings.h"
#include "platform/engine/Components.h"
#include "platform/engine/RecyclingList.h"

namespace game::testing {
namespace {

// Server replies are imitated by filling library_ and raising an "arrived" flag, which the next
// frame picks up to draw the board; what the screen asks for is counted by tag on the recording
// link. Results are read back from the named texts and from the cells of the recycling lists. A
// live entry is "name#score" with its prize at the same index of a second list, while last week's
// entry carries "rank#name#score#prize" in one string.
class RankingsOnTheScreen : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        first_snapshot();
        // The name is kept encoded, as the board's entries carry it, so that the own entry
        // matches. Forty adverts are above the 30 needed and a prize of 0 keeps the
        // previous-winner panel shut; tests that want either panel change these before the board
        // arrives.
        Data::player.DisplayName = "Goblin%20King";
        Data::player.ads_this_week = 40;
        Data::player.prize = 0;
    }

    // A RANKINGS reply as its handler stores it, then the frame that draws it.
    void board_arrives(std::vector<std::string> board, std::vector<double> prizes,
                       double pool = 1234.5, std::int32_t winners = 50) {
        library_->leaderBoard = std::move(board);
        library_->leaderPrizes = std::move(prizes);
        library_->prizepool = pool;
        library_->winner_count = winners;
        // The flag is what makes the frame draw, so the board, prizes, pool and count must all be
        // in place before frame() runs.
        library_->leaderBoardArrived = true;
        frame();
    }

    [[nodiscard]] platform::RecyclableScrollRect& list(platform::GameObject* object) {
        auto* view = object->get_component<platform::RecyclableScrollRect>();
        // EXPECT is used because the ASSERT macros work only in functions returning void. The
        // object passed in must carry the list component.
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // The six texts of the row view showing `index`, joined by "|"; "-" when not on screen.
    [[nodiscard]] std::string row(platform::GameObject* object, std::size_t index) {
        platform::GameObject* view = list(object).row_view(index);
        if (view == nullptr) {
            return "-";
        }
        auto* cell = view->get_component<RecycleScrollCell>();
        // Cells are reused for other rows while scrolling, so this checks that the view was really
        // refilled for the row asked for.
        EXPECT_EQ(cell->_cellIndex, index);
        const auto& info = cell->_rankingInfo;
        return info.rank + "|" + info.name + "|" + info.score + "|" + info.prize + "|" +
               info.prize2 + "|" + info.prize3;
    }
};

TEST_F(RankingsOnTheScreen, TheFirstShowAsksTheServerAndTheLaterOnesRedrawUntilTheNextUpdate) {
    rankings().showRankings();
    EXPECT_EQ(link_->count(Tag::RANKINGS), 1);
    EXPECT_FALSE(shown("Canvas_Rankings"));  // until the board arrives
    board_arrives({"Ann#5000"}, {10});
    EXPECT_TRUE(shown("Canvas_Rankings"));

    // Leaving for another screen and coming back uses the board already held: the panel opens at
    // once and the request count stays at 1.
    screen().invoke("showGem");
    rankings().showRankings();
    EXPECT_EQ(link_->count(Tag::RANKINGS), 1);
    EXPECT_TRUE(shown("Canvas_Rankings"));
    EXPECT_EQ(row(rankings().live_list(), 0), "1|Ann|5.00 K|10|700|1");

    rankings().mark_stale();  // the once-a-minute update asks for a fresh board
    rankings().showRankings();
    EXPECT_EQ(link_->count(Tag::RANKINGS), 2);
}

TEST_F(RankingsOnTheScreen, TheBoardFillsTheListAndThePlayersOwnRow) {
    // "bad" has no score and is dropped, but it still uses up rank 2 and the prize of 1. The
    // player, at index 2, therefore has rank 3 and 0.0567, cut to 0.05, yet stands in list row 1.
    // Di, at index 3, has no prize left.
    board_arrives({"Ann#5000", "bad", "Goblin%20King#1234567", "Di#7"}, {12.37, 1, 0.0567}, 98765.4,
                  42);
    EXPECT_EQ(text("winners_count"), "42\nplayers");
    EXPECT_EQ(text("ranked_pool"), "98,765");
    EXPECT_EQ(library_->total_winners, 42);
    EXPECT_TRUE(library_->countdown_prize_timer);
    // rfind with position 0 tests only how the text begins, since the rest is the time left.
    EXPECT_EQ(text("season_ends").rfind("season ends  ", 0), 0U);
    EXPECT_EQ(text("text_myname"), "Goblin King");
    EXPECT_EQ(text("text_myrank"), "3");
    EXPECT_EQ(text("text_myscore"), "1.23 M");
    EXPECT_EQ(text("text_myprize"), "0.05");
    EXPECT_FALSE(shown("Canvas_rankings_info_panel"));
    ASSERT_TRUE(rankings().live_list()->active_self());
    EXPECT_EQ(rankings().live_rows().size(), 3U);
    EXPECT_EQ(row(rankings().live_list(), 0), "1|Ann|5.00 K|12.3|700|1");
    EXPECT_EQ(row(rankings().live_list(), 1), "3|Goblin King|1.23 M|0.05|686|1");
    EXPECT_EQ(row(rankings().live_list(), 2), "4|Di|7.00||679|1");  // no prize for it
    EXPECT_EQ(row(rankings().live_list(), 3), "-");
}

TEST_F(RankingsOnTheScreen, APlayerShortOfTheAdvertsSeesHowManyAreLeftAndLastWeeksPrize) {
    // 12 of 30 adverts leaves 18, and that message takes the place of the rank, which would be 4.
    Data::player.ads_this_week = 12;
    Data::player.prize = 2.5;
    board_arrives({"A#9", "B#8", "C#7", "Goblin%20King#6"}, {4, 3, 2, 1});
    EXPECT_EQ(text("text_myrank"), "Watch 18 ads");
    // The own row uses the short form, "6", where a row of the list would write "6.00".
    EXPECT_EQ(text("text_myscore"), "6");
    EXPECT_TRUE(shown("Canvas_rankings_info_panel"));
    EXPECT_EQ(text("rankings_info_text"),
              "To qualify for a ranked prize complete 30 adverts \n\n12/30 adverts completed");
    EXPECT_TRUE(shown("Canvas_previous_winner"));
    EXPECT_EQ(text("review_text").rfind("Congrats you won 2.500 Enj in last weeks competition.", 0),
              0U);
    // The review text belongs to the winner's panel.
    auto* review = engine_.find("review_text");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->parent()->parent()->name(), "Canvas_previous_winner");

    rankings().closePreviousWinner();
    rankings().closeRankingsInfo();
    EXPECT_FALSE(shown("Canvas_previous_winner"));
    EXPECT_FALSE(shown("Canvas_rankings_info_panel"));
    rankings().showRankingsInfo();
    EXPECT_TRUE(shown("Canvas_rankings_info_panel"));
}

TEST_F(RankingsOnTheScreen, AQualifiedPlayerNeverSeesThePreviousWinnerPanel) {
    // Exactly 30 is the lowest count that qualifies. The prize is the same 2.5 that opens the
    // panel in the test above, so the advert count alone keeps it shut.
    Data::player.ads_this_week = 30;
    Data::player.prize = 2.5;
    board_arrives({"Goblin%20King#6"}, {1});
    EXPECT_FALSE(shown("Canvas_previous_winner"));
    EXPECT_FALSE(shown("Canvas_rankings_info_panel"));
}

TEST_F(RankingsOnTheScreen, APlayerOffTheBoardSeesAQuestionMarkAndTheOldScore) {
    // A marker text is written first, so that a score left alone can be told from one written
    // anew. The rank and the prize are replaced; the score is not.
    set_text(engine_, "text_myscore", "earlier");
    board_arrives({"Ann#5000"}, {1});
    EXPECT_EQ(text("text_myrank"), "?");
    EXPECT_EQ(text("text_myscore"), "earlier");
    EXPECT_EQ(text("text_myprize"), "");
}

TEST_F(RankingsOnTheScreen, ABoardOfTwentyThousandRowsScrollsThroughAFewPooledRows) {
    std::vector<std::string> board;
    std::vector<double> prizes;
    for (int i = 0; i < 20'000; ++i) {
        // Scores fall from 20,000 to 1, and only the first fifty entries have a prize above 0,
        // from 100 down to 51.
        board.push_back("player" + std::to_string(i) + "#" + std::to_string(20'000 - i));
        prizes.push_back(i < 50 ? 100.0 - i : 0.0);
    }
    board_arrives(board, prizes);
    auto& view = list(rankings().live_list());
    // The number of row objects is taken before scrolling and compared again afterwards: moving
    // through the board must refill these and add none.
    const auto views = rankings().live_list()->children().size();
    EXPECT_LT(views, 20U);
    // Scrolling to ten rows before the end brings the last one into view; the frame lets the list
    // fill its cells before they are read.
    view.scroll_to_row(19'990);
    frame();
    EXPECT_EQ(row(rankings().live_list(), 19'999), "20000|player19999|1.00|0||");
    view.scroll_to_row(150);
    frame();
    // Index 150 is rank 151 with 20,000 - 150 = 19,850 points. The second prize ends at rank 100
    // and the third at rank 200, so here the second is empty and the third is still 1, while the
    // last row above has neither.
    EXPECT_EQ(row(rankings().live_list(), 150), "151|player150|19.85 K|0||1");
    EXPECT_EQ(rankings().live_list()->children().size(), views);

    // A second, shorter board: the list reads it afresh from the top.
    board_arrives({"Zed#1"}, {});
    EXPECT_EQ(view.item_count(), 1U);
    EXPECT_EQ(row(rankings().live_list(), 0), "1|Zed|1.00||700|1");
}

TEST_F(RankingsOnTheScreen, LastWeeksBoardIsAskedForUntilOneWithRowsIsHeld) {
    rankings().showPreviousRankings();
    EXPECT_EQ(link_->count(Tag::PREVIOUS_RANKINGS), 1);
    EXPECT_TRUE(shown("Canvas_loading"));

    // An arrived board without rows does not count as held, so the next show sends a second
    // request.
    library_->previousleaderBoard = {};
    library_->previousLeaderBoardArrived = true;
    frame();
    rankings().showPreviousRankings();  // an empty board is asked for again
    EXPECT_EQ(link_->count(Tag::PREVIOUS_RANKINGS), 2);

    library_->previousleaderBoard = {"1#Ann#12345#25.4", "2#Bob#900#0.5"};
    library_->previousLeaderBoardArrived = true;
    frame();
    EXPECT_TRUE(shown("Canvas_PreviousRankings"));
    EXPECT_FALSE(shown("Canvas_loading"));
    // Last week's prizes are rounded by size: 25.4 becomes "25" and 0.5 becomes "0.50". The two
    // further prize columns stay empty on this board.
    EXPECT_EQ(row(rankings().previous_list(), 0), "1|Ann|12.35 K|25||");
    EXPECT_EQ(row(rankings().previous_list(), 1), "2|Bob|900.00|0.50||");

    rankings().closePreviousRankings();
    EXPECT_FALSE(shown("Canvas_PreviousRankings"));
    screen().invoke("showGem");  // hides and deactivates both lists
    // The board with rows is now held, so the count stays at 2. Reading a row as well proves that
    // the list was made active again and filled, not just that its panel opened.
    rankings().showPreviousRankings();
    EXPECT_EQ(link_->count(Tag::PREVIOUS_RANKINGS), 2);
    EXPECT_TRUE(shown("Canvas_PreviousRankings"));
    EXPECT_EQ(row(rankings().previous_list(), 1), "2|Bob|900.00|0.50||");
}

}  // namespace
}  // namespace game::testing
