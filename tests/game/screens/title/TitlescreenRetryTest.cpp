/*
 * Pins down the title screen's retry rule: a failed news or login request raises FailSafe and runs
 * again after one second, until the counter has passed fifty and the scene is reloaded instead.
 * Failures come from empty bodies set on the fixture's service, from a port that refuses
 * connections, and from ClosingListener, a loopback socket served by its own thread. The tests
 * advance time with run_for or run_until and use settle to let requests finish before they read
 * the counts.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TitleWorld.h"

namespace {

using namespace delvora_test;

// A web service that is down in the way a dead server is: it takes every connection and closes it
// at once without a reply, so each request is a connection error, and it counts them.
class ClosingListener {
  public:
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
    // back. If a step fails, port_ stays -1, no thread starts and ok() is false. The thread starts
    // last, once the socket is listening.
    ClosingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the socket is closed, so serve() never polls a closed
    // descriptor. The wait is short, because poll gives up after 20 ms and the loop then sees
    // stop_.
    ~ClosingListener() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // The running thread holds this object's address, and a copy would close the same descriptor a
    // second time.
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    [[nodiscard]] bool ok() const { return port_ > 0; }
    [[nodiscard]] std::string base_url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/";
    }
    [[nodiscard]] int connections() const { return connections_; }

  private:
    void serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // Covers both a timeout and an error. The limit of 20 ms is what lets the loop notice
            // stop_; a blocking accept would leave the destructor waiting in join.
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0) {
                // Counted before the close, so a client that sees its connection end is already
                // included in connections().
                ++connections_;
                ::close(client);
            }
        }
    }

    int fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    // Written by the serving thread and read by the test's thread, hence atomic.
    std::atomic<int> connections_{0};
    std::thread thread_;
};

TEST_F(TitleTest, RetryCountsReRunsAndReloadsTheSceneOnceFailSafePassesFifty) {
    struct Case {
        std::int32_t fail_safe_before;
        bool reruns;
        std::int32_t fail_safe_after;
    };
    // 50 re-runs done: the 51st still runs; 51 done: the 52nd reloads.
    for (const Case& c : {Case{0, true, 1}, Case{49, true, 50}, Case{50, true, 51},
                          Case{51, false, 51}, Case{200, false, 200}}) {
        SCOPED_TRACE(c.fail_safe_before);
        auto world = ready_world();
        // Kept only to compare addresses; after a reload the screen it pointed to is gone.
        const auto* title = world->title();
        const std::size_t before = service.count("zelto_news.php");
        world->library().FailSafe = c.fail_safe_before;
        world->title()->retry("fetchUpdate");
        // The counter moves inside retry() itself, before the one-second wait, and past fifty it
        // is left as it is.
        EXPECT_EQ(world->library().FailSafe, c.fail_safe_after);
        world->run_for(1.1);
        world->settle();
        // A reload builds a new title screen, whose start fetches the news once more.
        EXPECT_EQ(world->title() == title, c.reruns);
        // Both paths ask for the news once more, so only the title's identity tells a re-run from
        // a reload.
        EXPECT_EQ(service.count("zelto_news.php"), before + 1);
        EXPECT_EQ(world->library().FailSafe, c.fail_safe_after);
    }
}

TEST_F(TitleTest, ReRunWaitsOneSecondOfRealTime) {
    auto world = ready_world();
    const std::size_t before = service.count("zelto_news.php");
    world->title()->retry("fetchUpdate");
    // The two steps end at 0.95 and 1.05 seconds, on either side of the wait.
    world->run_for(0.95);
    EXPECT_EQ(service.count("zelto_news.php"), before);
    world->run_for(0.1);
    world->settle();
    EXPECT_EQ(service.count("zelto_news.php"), before + 1);
}

TEST_F(TitleTest, UnknownRoutineNamesReRunNothing) {
    auto world = ready_world();
    world->title()->retry("make_wallet");
    world->run_for(1.5);
    world->settle();
    // The single request is the one made at the start.
    EXPECT_EQ(service.count("zelto_news.php"), 1u);
    EXPECT_FALSE(world->title()->start_routine_by_name("make_wallet"));
}

TEST_F(TitleTest, EmptyNewsIsReRunUntilTheCounterPassesFiftyThenTheTitleReloads) {
    // An empty body counts as a failure even with status 200.
    service.set("zelto_news.php", {200, ""});
    auto world = make_world();
    const auto* first_title = world->title();
    world->settle();
    EXPECT_EQ(world->library().FailSafe, 1);
    // 51 re-runs, each a second after the last failure (ReRunWaitsOneSecondOfRealTime times
    // them); the buttons stay unusable all along.
    for (int rerun = 2; rerun <= 51; ++rerun) {
        ASSERT_TRUE(world->run_until([&] { return world->library().FailSafe == rerun; }, 3.0))
            << "re-run " << rerun << " never failed";
        ASSERT_EQ(service.count("zelto_news.php"), static_cast<std::size_t>(rerun));
        ASSERT_FALSE(world->usable("LoginButton"));
        ASSERT_EQ(world->title(), first_title);
    }
    // The 52nd failure reloads the title a second later; its own news fails in turn.
    ASSERT_TRUE(world->run_until([&] { return service.count("zelto_news.php") == 52u; }, 3.0));
    world->settle();
    EXPECT_EQ(world->title(), first_title);
    ASSERT_TRUE(world->run_until([&] { return world->title() != first_title; }, 3.0));
    world->settle();
    // The library outlives the reload, so the counter is not reset, and the new title's own
    // failure does not raise it further.
    EXPECT_EQ(world->library().FailSafe, 51);
    EXPECT_EQ(service.count("zelto_news.php"), 53u);
}

TEST_F(TitleTest, ConnectionErrorTakesTheRetryPathAfterOneSecond) {
    const int refused = delvora_test::refused_port();
    ASSERT_GT(refused, 0);
    TitleWorld world{dir.path(), "http://127.0.0.1:" + std::to_string(refused) + "/"};
    world.settle();
    EXPECT_EQ(world.library().FailSafe, 1) << "the first news request failed";
    // 0.85 and then 0.2 seconds bring the total to 1.05, just past the wait.
    world.run_for(0.85);
    world.settle();
    EXPECT_EQ(world.library().FailSafe, 1) << "nothing re-runs before a second has passed";
    world.run_for(0.2);
    world.settle();
    EXPECT_EQ(world.library().FailSafe, 2);
    EXPECT_FALSE(world.usable("LoginButton"));
    EXPECT_FALSE(world.panel_shown("Canvas_registerResponse")) << "no message on this path";
}

TEST_F(TitleTest, WithTheServiceDownTheNewsIsAskedOnceASecondNotEveryFrame) {
    ClosingListener down;
    ASSERT_TRUE(down.ok());
    TitleWorld world{dir.path(), down.base_url()};
    const auto* title = world.title();
    world.run_for(10.0);
    // Lets a request still under way fail and be counted, so that FailSafe and the listener's
    // count can be compared.
    world.settle();
    // The request at start, then one re-run a second after each failure: about ten in ten
    // seconds of frames, where re-running at once would ask again in nearly every frame.
    const int asked = down.connections();
    EXPECT_GE(asked, 9);
    EXPECT_LE(asked, 11);
    EXPECT_EQ(world.library().FailSafe, asked) << "every failure is counted";
    EXPECT_EQ(world.title(), title) << "the counter is far from reloading the scene";
    EXPECT_FALSE(world.usable("LoginButton"));
    EXPECT_FALSE(world.usable("RegisterButton"));
    EXPECT_FALSE(world.panel_shown("Canvas_news"));
    EXPECT_FALSE(world.panel_shown("Canvas_registerResponse")) << "no message on this path";
}

TEST_F(TitleTest, FailedLoginRequestKeepsTheOverlayAndReRunsTheLogin) {
    // With no body to read as a reply, this status is a failed request and takes the retry path.
    service.set("zelto_login2.php", {503, ""});
    auto world = ready_world();
    log_in(*world, "a@b.c", "pw", false);
    EXPECT_EQ(service.count("zelto_login2.php"), 1u);
    EXPECT_EQ(world->library().FailSafe, 1);
    EXPECT_TRUE(world->panel_shown("Canvas_loading"));
    // Swapped during the one-second wait: the re-run gets this reply without another press of the
    // button.
    service.set("zelto_login2.php",
                {200, login_reply("loginSuccessFul", "correct", "0", TitleWorld::kVersion)});
    world->run_for(1.1);
    world->settle();
    EXPECT_EQ(service.count("zelto_login2.php"), 2u);
    EXPECT_EQ(world->engine->scene_name(), "Main");
}

}  // namespace
