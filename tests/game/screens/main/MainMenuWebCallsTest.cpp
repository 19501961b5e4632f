// The main screen's web-call pattern: retry, retry2 and checkConnection re-run the routines of
// its table one real second later, with no counter and no way out of the screen.

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MainScreenFixture.h"
#include "game/screenkit/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "platform/device/NetworkReachability.h"
#include "platform/http/WebClient.h"

namespace game::testing {
namespace {

// The text is taken by value so that the coroutine owns it; a reference could dangle by the time
// the body runs. The vector is held by pointer and has to outlive the routine.
platform::Routine note(std::vector<std::string>* runs, std::string what) {
    runs->push_back(std::move(what));
    co_return;
}

class MainWebCalls : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        // The fixture leaves menu_ null when the screen has already gone back to the title, and
        // the lines below dereference it.
        ASSERT_NE(menu_, nullptr);
        for (const char* name : {"make_wallet", "make_deposit", "request_verification",
                                 "make_withdraw", "make_Vyx_withdraw", "fetchRankings"}) {
            menu_->web().add(name, [this, name] { return note(&runs_, name); });
        }
        // Routines with a text are registered apart from those without; retry2 finds just this
        // kind, retry just the other.
        menu_->web().add_with_text("deleteAccountCheckPassword", [this](std::string password) {
            return note(&runs_, "deleteAccountCheckPassword " + password);
        });
    }

    void run_for(double seconds) {
        // Half a frame is added before the cast, which would otherwise drop the fraction and turn
        // a quotient of 17.99 into 17 frames.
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
    // The text of retry2 is passed on untrimmed: the double space in the expected run is the
    // separator followed by the leading space of " pw ".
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
        // 0.9 s and then 0.2 s put the second between two checks. The two further seconds would
        // reveal a routine that repeats itself.
        run_for(0.9);
        EXPECT_TRUE(runs_.empty()) << "nothing before the second has passed";
        run_for(0.2);
        EXPECT_EQ(runs_, c.runs);
        run_for(2);
        EXPECT_EQ(runs_, c.runs) << "one run per request";
    }
}

TEST_F(MainWebCalls, ReRunsKeepNoCounterAndNeverLeaveTheScreen) {
    // Starts from a known 0, so a single increment in any of the 120 re-runs would show.
    library_->FailSafe = 0;
    for (int rerun = 1; rerun <= 120; ++rerun) {
        menu_->retry("make_wallet");
        run_for(1.05);
        ASSERT_EQ(runs_.size(), static_cast<std::size_t>(rerun));
    }
    EXPECT_EQ(library_->FailSafe, 0) << "the title screen's counter is not the main screen's";
    EXPECT_EQ(engine_.scene_name(), "Main");
    // The same object as before, so the scene was not left and loaded again in the meantime.
    EXPECT_EQ(engine_.find_behaviour("MainMenu"), menu_);
}

TEST_F(MainWebCalls, CheckConnectionWithNoNetworkReachableStartsNothing) {
    platform::device::FixedReachability none(false);
    // Set after SetUp has already handed services_ to the engine; the test depends on the screen
    // seeing the later change.
    services_.reachability = &none;
    menu_->checkConnection("make_withdraw");
    run_for(3);
    EXPECT_TRUE(runs_.empty());

    // The same call with a network does start the routine, so the silence above came from
    // reachability and not from an unknown name.
    platform::device::FixedReachability some(true);
    services_.reachability = &some;
    menu_->checkConnection("make_withdraw");
    run_for(1.05);
    EXPECT_EQ(runs_, std::vector<std::string>{"make_withdraw"});
    // The pointer refers to a local object and is cleared before that object is destroyed.
    services_.reachability = nullptr;
}

// A controller's call goes out under the configured base, the screen keeps its address, and a
// call that finds no service asks for its routine again through the screen's table.
TEST_F(MainWebCalls, ACallKeepsItsAddressAndALostOneIsReRunByName) {
    std::uint16_t closed_port = 0;
    {
        // Port 0 lets the system choose a free port. The acceptor closes at the end of the block,
        // so the number is known but nothing listens there and the connection fails.
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), 0});
        closed_port = acceptor.local_endpoint().port();
    }
    // Ends in a slash because the script name is appended to it directly.
    settings_.web.base_url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    platform::http::WebClient web;
    services_.web = &web;
    web.attach(engine_);
    EXPECT_TRUE(menu_->web_address().empty()) << "no call has been made";

    ASSERT_TRUE(menu_->invoke("show_deposit"));  // the address request
    EXPECT_EQ(menu_->web_address(), settings_.web.base_url + "zelto_wallet.php");
    // Bounded at 400 rounds of up to 5 ms, so a call that never finishes cannot hang the test.
    // Frames run alongside the waits to keep the screen going.
    for (int i = 0; i < 400 && web.in_flight() > 0; ++i) {
        web.wait(std::chrono::milliseconds(5));
        frame();
    }
    EXPECT_TRUE(runs_.empty());
    run_for(1.1);
    EXPECT_EQ(runs_, std::vector<std::string>{"make_wallet"});
    services_.web = nullptr;

    // Records are separated by a semicolon and fields by a bar, so the first record holds two
    // fields and the value sought is abc.
    const auto records = split_records("response:success|enj_wallet:abc;response:z");
    EXPECT_EQ(GetDataValue(records.front(), "enj_wallet:"), "abc");
}

}  // namespace
}  // namespace game::testing
