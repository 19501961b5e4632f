// The main screen's web-call pattern: retry, retry2 and checkConnection re-run the routines of
// its table one real second later, with no counter and no way out of the screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainScreenFixture.h"
#include "game/screens/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "platform/device/NetworkReachability.h"

namespace game::testing {
namespace {

platform::Routine note(std::vector<std::string>* runs, std::string what) {
    runs->push_back(std::move(what));
    co_return;
}

class MainWebCalls : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        ASSERT_NE(menu_, nullptr);
        for (const char* name : {"make_wallet", "make_deposit", "request_verification",
                                 "make_withdraw", "make_Vyx_withdraw", "fetchRankings"}) {
            menu_->web().add(name, [this, name] { return note(&runs_, name); });
        }
        menu_->web().add_with_text("deleteAccountCheckPassword", [this](std::string password) {
            return note(&runs_, "deleteAccountCheckPassword " + password);
        });
    }

    void run_for(double seconds) {
        const int frames = static_cast<int>(seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }

    std::vector<std::string> runs_;
};

TEST_F(MainWebCalls, EachReRunStartsItsRoutineOneSecondLater) {
    struct Case {
        const char* label;
        std::function<void(MainMenu&)> ask;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases{
        {"retry", [](MainMenu& m) { m.retry("make_deposit"); }, {"make_deposit"}},
        {"checkConnection",
         [](MainMenu& m) { m.checkConnection("fetchRankings"); },
         {"fetchRankings"}},
        {"retry2",
         [](MainMenu& m) { m.retry2("deleteAccountCheckPassword", " pw "); },
         {"deleteAccountCheckPassword  pw "}},
        // Names without a routine of that shape are ignored.
        {"retry banner_clicked", [](MainMenu& m) { m.retry("banner_clicked"); }, {}},
        {"retry2 another name", [](MainMenu& m) { m.retry2("make_wallet", "x"); }, {}},
        {"retry of a routine with a text",
         [](MainMenu& m) { m.retry("deleteAccountCheckPassword"); },
         {}},
        {"checkConnection unknown", [](MainMenu& m) { m.checkConnection("fetchNews"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        runs_.clear();
        c.ask(*menu_);
        run_for(0.9);
        EXPECT_TRUE(runs_.empty()) << "nothing before the second has passed";
        run_for(0.2);
        EXPECT_EQ(runs_, c.runs);
        run_for(2);
        EXPECT_EQ(runs_, c.runs) << "one run per request";
    }
}

TEST_F(MainWebCalls, ReRunsKeepNoCounterAndNeverLeaveTheScreen) {
    library_->FailSafe = 0;
    for (int rerun = 1; rerun <= 120; ++rerun) {
        menu_->retry("make_wallet");
        run_for(1.05);
        ASSERT_EQ(runs_.size(), static_cast<std::size_t>(rerun));
    }
    EXPECT_EQ(library_->FailSafe, 0) << "the title screen's counter is not the main screen's";
    EXPECT_EQ(engine_.scene_name(), "Main");
    EXPECT_EQ(engine_.find_behaviour("MainMenu"), menu_);
}

TEST_F(MainWebCalls, CheckConnectionWithNoNetworkReachableStartsNothing) {
    platform::device::FixedReachability none(false);
    services_.reachability = &none;
    menu_->checkConnection("make_withdraw");
    run_for(3);
    EXPECT_TRUE(runs_.empty());

    platform::device::FixedReachability some(true);
    services_.reachability = &some;
    menu_->checkConnection("make_withdraw");
    run_for(1.05);
    EXPECT_EQ(runs_, std::vector<std::string>{"make_withdraw"});
    services_.reachability = nullptr;
}

TEST_F(MainWebCalls, ScriptsLieUnderTheBaseAndRepliesSplitIntoRecords) {
    EXPECT_EQ(menu_->web().script_url("zelto_wallet.php"),
              settings_.web.base_url + "zelto_wallet.php");
    EXPECT_TRUE(menu_->web_address().empty()) << "no call has been made";
    const auto records = split_records("response:success|enj_wallet:abc;response:z");
    EXPECT_EQ(GetDataValue(records.front(), "enj_wallet:"), "abc");
}

}  // namespace
}  // namespace game::testing
