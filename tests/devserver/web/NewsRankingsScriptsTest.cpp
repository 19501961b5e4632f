/*
 * Checks the replies of the news and rankings scripts character by character after preparing
 * settings and player rows directly in storage or through admin commands. News replies are read
 * back by key, while the rankings are compared as one string of entries joined by semicolons. The
 * rankings list is kept for a while by the fixture's clock, so in the last test the order of
 * writing, advancing the clock and reading decides what is shown.
 */
#include "WebServerFixture.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "devserver/admin/AdminCommands.h"

#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {
namespace {

using NewsRankingsScriptsTest = WebServerFixture;

TEST_F(NewsRankingsScriptsTest, NewsCarriesTheTextAndTheFourAllowances) {
    // Four different values, so that two swapped keys would show. The zero must be sent as "0",
    // not left out.
    set_setting(storage::setting::kAllowance1, "3");
    set_setting(storage::setting::kAllowance2, "0");
    set_setting(storage::setting::kAllowance3, "12");
    set_setting(storage::setting::kAllowance4, "7");
    struct Case {
        const char* what;
        std::string news;
        std::string shown;
    };
    // In "a|b;c" each separator turns into one space, which gives "a b c".
    const std::vector<Case> cases = {
        {"plain", "Season 4 has begun!", "Season 4 has begun!"},
        // Texts that hold other keys or the separators still read back, and leave the numbers.
        {"holds keys", "Week 1: double gems 2: more", "Week 1: double gems 2: more"},
        {"holds separators", "a|b;c", "a b c"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        set_setting(storage::setting::kNews, c.news);
        const std::string reply = post("zelto_news.php", {{"referral_string", ""}});
        EXPECT_EQ(value_of(reply, "response"), c.shown) << c.what;
        EXPECT_EQ(value_of(reply, "1"), "3") << c.what;
        EXPECT_EQ(value_of(reply, "2"), "0") << c.what;
        EXPECT_EQ(value_of(reply, "3"), "12") << c.what;
        EXPECT_EQ(value_of(reply, "4"), "7") << c.what;
    }
    // The admin switch writes the same setting.
    ASSERT_EQ(admin({"set-news", "Gems", "for", "all"}), 0);
    // The separate words after set-news come back joined by single spaces, and the script answers
    // even without referral_string.
    EXPECT_EQ(value_of(post("zelto_news.php", {}), "response"), "Gems for all");
}

TEST_F(NewsRankingsScriptsTest, RankingsListEveryBoardEntryBestFirst) {
    struct Player {
        std::string name;
        double season_gems;
        int ads;
    };
    // Created out of rank order, so the order of the list must come from the gems. 500.9 is shown
    // as 500: the fraction is cut, not rounded. The advert counts sit at 30, just above it and
    // well below it.
    const std::vector<Player> players = {
        {"Second Best", 500.9, 30}, {"Top|Miner", 900.0, 31}, {"Idle", 10.0, 2}};
    for (const auto& player : players) {
        // The first three letters give Sec, Top and Idl, which keeps spaces and "|" out of the
        // addresses. A player added here needs a different beginning, or two accounts would share
        // an address.
        const TestAccount account =
            make_account(player.name.substr(0, 3) + "@example.com", player.name);
        std::scoped_lock lock(db_->mutex());
        auto update = db_->prepare(
            "UPDATE players SET season_gems = ?, ads_this_week = ? WHERE account_id = ?");
        update.bind(1, player.season_gems).bind(2, player.ads).bind(3, account.id);
        update.execute();
    }
    // Split 2:1, a pool of 1000 gives 666.67 and 333.33, shown as 667 and 333, which add up to the
    // pool again.
    set_setting(storage::setting::kPrizePool, "1000");
    auto reply = get("zelra_rankings.php");
    ASSERT_TRUE(reply);
    // Names are percent-encoded in the body, so the "|" in "Top|Miner" arrives as %7C and cannot
    // be taken for the end of a field.
    ASSERT_EQ(reply->status, 200);
    // Two qualified winners share the pool 2:1; the third has not watched 30 adverts.
    EXPECT_EQ(reply->body,
              "r:1|g:900|n:Top%7CMiner|p:667;"
              "r:2|g:500|n:Second%20Best|p:333;"
              "r:3|g:10|n:Idle|p:0");
}

TEST_F(NewsRankingsScriptsTest, RankingsListBoardsOfAnySize) {
    std::ostringstream out;
    std::ostringstream err;
    admin::AdminContext context{*db_, *clock_, out, err};
    // 150 rivals with a best score of 15000. The last one is expected at 100, which is 15000 /
    // 150.
    const std::vector<std::string> args = {"add-rivals", "150", "15000"};
    ASSERT_EQ(admin::run_admin_command(context, admin::core_admin_commands(), args), 0)
        << err.str();
    auto reply = get("zelra_rankings.php");
    ASSERT_TRUE(reply);
    const std::string& body = reply->body;
    // 149 separators stand between 150 entries, with none after the last.
    EXPECT_EQ(std::count(body.begin(), body.end(), ';'), 149);
    // rfind with position 0 tests the start of the body only. The first prize is left open.
    EXPECT_EQ(body.rfind("r:1|g:15000|n:Rival%201|p:", 0), 0U) << body.substr(0, 80);
    EXPECT_NE(body.find(";r:150|g:100|n:Rival%20150|p:0"), std::string::npos);
}

TEST_F(NewsRankingsScriptsTest, RankingsOfAnEmptySeasonAreEmpty) {
    auto reply = get("zelra_rankings.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "");
}

// The list is built at most once every five seconds and served as built, and a season's end is
// seen at once.
TEST_F(NewsRankingsScriptsTest, TheListStandsFiveSecondsAndNotPastTheSeasonsEnd) {
    const TestAccount ann = make_account("ann@example.com", "Ann");
    // Writes the row behind the server's back, so a new score can show only once the list is built
    // again.
    const auto set_score = [&](double score) {
        std::scoped_lock lock(db_->mutex());
        auto update = db_->prepare("UPDATE players SET season_gems = ? WHERE account_id = ?");
        update.bind(1, score).bind(2, ann.id);
        update.execute();
    };
    set_score(100);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
    // placeholder makes the comparison fail readably when no reply came.
    const auto list = [&] {
        auto reply = get("zelra_rankings.php");
        EXPECT_TRUE(reply);
        return reply ? reply->body : std::string("<no reply>");
    };
    // This read builds the list and starts its five seconds, so it must come before the score
    // changes to 250.
    EXPECT_EQ(list(), "r:1|g:100|n:Ann|p:0");
    set_score(250);
    struct Step {
        double advance;
        bool end_season;
        const char* shown;
    };
    // Advances add up: 4.9 seconds, then 5.0, then 6.0. The last step comes only one second after
    // the rebuild, so its new text can be due only to the season's end, which also sets the 250
    // gems to 0.
    const Step steps[] = {
        {4.9, false, "r:1|g:100|n:Ann|p:0"},  // as built
        {0.1, false, "r:1|g:250|n:Ann|p:0"},  // five seconds on: built again
        {1.0, true, "r:1|g:0|n:Ann|p:0"},     // the season ended: at once
    };
    for (const auto& step : steps) {
        clock_->advance(step.advance);
        if (step.end_season) {
            std::ostringstream out;
            std::ostringstream err;
            admin::AdminContext context{*db_, *clock_, out, err};
            ASSERT_EQ(admin::run_admin_command(context, admin::core_admin_commands(),
                                               std::vector<std::string>{"end-season"}),
                      0);
        }
        EXPECT_EQ(list(), step.shown) << step.advance;
    }
}

}  // namespace
}  // namespace devserver::web::testing
