// The web rankings list against a scripted loopback service: its rows reach the live board's
// list, its reply is logged by size and never whole, and a lost connection asks again one
// second later.

#include <string>

#include "WalletWorld.h"
#include "game/screens/main/Rankings.h"

namespace game::testing {
namespace {

class WebRankings : public WalletScreenTest {
  protected:
    void SetUp() override {
        WalletScreenTest::SetUp();
        first_snapshot();
    }
};

TEST_F(WebRankings, TheRowsFillTheLiveListAndTheReplyIsLoggedBySize) {
    const std::string reply = "r:1|g:5000|n:Ann|p:700;r:2|g:900|n:Bob|p:250;";
    service_.set("zelra_rankings.php", reply);
    LogCapture log;
    ASSERT_TRUE(screen().invoke("fetchRankings"));
    settle();
    ASSERT_EQ(service_.count("zelra_rankings.php"), 1u);
    EXPECT_EQ(rankings().live_rows().size(), 2u);
    EXPECT_TRUE(shown("Canvas_Rankings"));
    ASSERT_NE(rankings().live_list(), nullptr);
    EXPECT_TRUE(rankings().live_list()->active_self());
    EXPECT_EQ(text("ranked_pool"), "950");
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("web rankings: 2 rows of " + std::to_string(reply.size()) + " bytes"),
                  1);
        EXPECT_EQ(log.count("n:Ann"), 0) << "the reply itself is never logged";
    }
}

TEST_F(WebRankings, ALostConnectionAsksAgainOneSecondLater) {
    const std::string reachable = settings_.web.base_url;
    settings_.web.base_url = "http://127.0.0.1:1/";  // nothing listens there
    ASSERT_TRUE(screen().invoke("fetchRankings"));
    settle();
    settings_.web.base_url = reachable;  // the service comes back
    service_.set("zelra_rankings.php", "r:1|g:5000|n:Ann|p:700;");
    run_for(1.5);
    settle();
    EXPECT_EQ(service_.count("zelra_rankings.php"), 1u) << "asked again, once";
    EXPECT_EQ(rankings().live_rows().size(), 1u);
}

}  // namespace
}  // namespace game::testing
