// The application's settings and exits, random numbers, and time as the clock drives it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <set>
#include <thread>

#include "EngineWorld.h"
#include "platform/engine/Application.h"
#include "platform/engine/Random.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Application, OpensOnlyWebAddressesWithAHost) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // The accepted rows show that the scheme may be in any case and that a port or a user part is
    // allowed. The refused ones cover other schemes, a missing host (also behind a bare "@" or
    // before ":80"), blanks and control characters anywhere, and text ahead of the scheme.
    const Case cases[] = {
        {"https://example.org/store?id=1", true},
        {"http://127.0.0.1:8080/terms", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https://user@example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"", false},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"https://?q=1", false},
        {"https://@/", false},
        {"https://:80/", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"https://example.org/\x7F", false},
        {" https://example.org", false},
        {"-https://example.org", false},
    };
    Application app;
    // With launching off, open_url() still judges and records each address, but the test starts no
    // browser.
    app.launch_browser = false;
    std::vector<std::string> accepted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(is_openable_url(c.url), c.accepted);
        EXPECT_EQ(app.open_url(c.url), c.accepted);
        if (c.accepted) {
            accepted.emplace_back(c.url);
        }
    }
    // Only accepted addresses are recorded, in the order they were opened.
    EXPECT_EQ(app.opened_urls(), accepted);
}

TEST(Application, TheFramesReapEveryBrowserLauncherSoNoneStaysAZombie) {
    EngineWorld world;
    auto& app = world.engine().application();
    app.browser_program = "true";  // ends at once, as a launcher that hands over to a browser
    ASSERT_TRUE(app.open_url("https://example.org/guide"));
    ASSERT_TRUE(app.open_url("https://example.org/store"));
    // The sleep gives the children time to end and the frame collects them. The bound of 1000
    // rounds of 5 ms stops the test after about five seconds if they are never reaped.
    for (int i = 0; i < 1000 && app.running_launchers() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        world.frame();
    }
    EXPECT_EQ(app.running_launchers(), 0u);
    // Nothing of ours is left to wait for: no zombie, no running child.
    errno = 0;
    // With WNOHANG, waitpid() returns 0 while a child still runs and a process id for one that has
    // ended unreaped. Only -1 with ECHILD means there is no child at all, so the test process must
    // have no other children here.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    app.browser_program = "delvora-no-such-launcher";
    // A program that cannot be started makes the call fail, and it must not be counted as a
    // running launcher.
    EXPECT_FALSE(app.open_url("https://example.org/"));
    EXPECT_EQ(app.running_launchers(), 0u);
}

TEST(Application, VersionQuitAndThePointerImage) {
    EngineWorld world;
    auto& app = world.engine().application();
    // This is the version string EngineWorld puts into the engine's configuration.
    EXPECT_EQ(app.version, "9.8.7");
    EXPECT_FALSE(app.quit_requested());
    app.quit();
    EXPECT_TRUE(app.quit_requested());

    EXPECT_FALSE(app.cursor().has_value());
    // The file is empty: loading the sprite needs the file to be there, not to hold a readable
    // picture.
    world.data.write("assets/Images/cursor.png", "");
    auto picture = world.engine().resources().load_sprite("Images/cursor");
    ASSERT_NE(picture, nullptr);
    app.set_cursor(picture, {4, 2});
    ASSERT_TRUE(app.cursor().has_value());
    EXPECT_EQ(app.cursor()->sprite, picture);
    EXPECT_EQ(app.cursor()->hotspot, (Vec2{4, 2}));
    app.reset_cursor();
    EXPECT_FALSE(app.cursor().has_value());
}

TEST(RandomNumbers, AFloatRangeIncludesBothEnds) {
    Random random(7);
    // Between 1 and the next float there are only the two ends: both must come up.
    const float low = 1.0f;
    // nextafter() gives the closest float above 1, about 1.00000012, so a generator that leaves
    // out its upper end could never return it.
    const float high = std::nextafter(low, 2.0f);
    std::set<float> seen;
    // The fixed seed makes the 200 draws the same on every run, so the test cannot fail by chance
    // now and then.
    for (int i = 0; i < 200; ++i) {
        seen.insert(random.range(low, high));
    }
    EXPECT_THAT(seen, ElementsAre(low, high));

    for (int i = 0; i < 10000; ++i) {
        const float v = random.range(-2.5f, 4.0f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 4.0f);
        // value() may reach 1 itself, so callers must not scale it into an array index without a
        // check.
        const float unit = random.value();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LE(unit, 1.0f);
    }
    EXPECT_EQ(random.range(3.5f, 3.5f), 3.5f);
    EXPECT_EQ(random.range(5.0f, 1.0f), 5.0f);  // an empty range gives its start
}

TEST(RandomNumbers, AnIntRangeExcludesItsEnd) {
    Random random(11);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        seen.insert(random.range(3, 6));
    }
    // 6 never comes up, so a range from 0 to a container's size yields valid indexes as long as
    // the container is not empty.
    EXPECT_THAT(seen, ElementsAre(3, 4, 5));

    struct Case {
        int min;
        int max;
        int expected;
    };
    // An empty or reversed range gives its start, as in 5 to 2, which gives 5. The cases at the
    // limits of int check that neither end is pushed past them.
    for (const Case& c : {Case{5, 6, 5}, Case{5, 5, 5}, Case{5, 2, 5},
                          Case{INT_MAX, INT_MAX, INT_MAX}, Case{INT_MIN, INT_MIN + 1, INT_MIN}}) {
        SCOPED_TRACE(c.min);
        EXPECT_EQ(random.range(c.min, c.max), c.expected);
    }
    std::set<int> wide;
    for (int i = 0; i < 64; ++i) {
        // This range spans 4294967295 values, more than an int can hold, so the width has to be
        // computed in a larger or unsigned type.
        const int v = random.range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        wide.insert(v);
    }
    EXPECT_GT(wide.size(), 1u);
}

TEST(RandomNumbers, TheSameSeedGivesTheSameSequence) {
    Random a(99);
    Random b(99);
    Random other(100);
    std::vector<float> first;
    std::vector<float> second;
    std::vector<float> third;
    for (int i = 0; i < 16; ++i) {
        first.push_back(a.range(0.0f, 100.0f));
        second.push_back(b.range(0.0f, 100.0f));
        third.push_back(other.range(0.0f, 100.0f));
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    // Seeding again restarts the sequence from its first number, although 16 have already been
    // drawn.
    a.seed(99);
    EXPECT_EQ(a.range(0.0f, 100.0f), first[0]);

    // The engine's generator follows its configured seed.
    EngineWorld one;
    EngineWorld two;
    // Both worlds are configured with the same seed, 1234, so their first draws agree.
    EXPECT_EQ(one.engine().random().range(0, 1'000'000), two.engine().random().range(0, 1'000'000));
}

TEST(Clocks, TheManualClockMovesOnlyWhenTold) {
    const UtcTime start = from_civil_ticks(638'000'000'000'000'000);
    ManualClock clock(start);
    EXPECT_EQ(clock.utc_now(), start);
    EXPECT_EQ(clock.monotonic_seconds(), 0.0);
    clock.advance(1.5);
    // A tick is 100 ns, ten million to the second, so 1.5 seconds are 15,000,000 ticks.
    EXPECT_EQ(clock.utc_now(), start + Ticks{15'000'000});
    EXPECT_EQ(clock.monotonic_seconds(), 1.5);
    // Setting the wall clock back leaves the monotonic clock alone.
    clock.set_utc(start - std::chrono::hours{24});
    EXPECT_EQ(clock.utc_now(), start - std::chrono::hours{24});
    EXPECT_EQ(clock.monotonic_seconds(), 1.5);

    // The real clock's wall time is of this era, counted from the same epoch.
    const RealClock real;
    // Ten years of slack keep the check independent of the exact date; a clock counting from
    // another epoch, such as 1970, would fall far below it.
    EXPECT_GT(real.utc_now(), start - std::chrono::days{3650});
}

TEST(Clocks, TheEngineTimeFollowsTheClockAndTheTimeScale) {
    EngineWorld world;
    const Time& time = world.engine().time();
    world.clock.advance(100.0);  // before the first frame: not counted
    // The first frame only sets the starting point: it counts as a frame, but all times stay at 0
    // despite the 100 seconds before it.
    world.frame();
    EXPECT_EQ(time.frame_count(), 1u);
    EXPECT_EQ(time.time(), 0.0);
    EXPECT_EQ(time.realtime_since_startup(), 0.0);

    world.frame(0.25);
    // The scale applies from the next frame on, and time already passed is not rescaled.
    world.engine().time().time_scale = 0.5;
    world.frame(0.25);
    EXPECT_EQ(time.frame_count(), 3u);
    EXPECT_DOUBLE_EQ(time.delta_time(), 0.125);
    EXPECT_DOUBLE_EQ(time.unscaled_delta_time(), 0.25);
    // 0.25 at full speed plus 0.25 * 0.5 makes 0.375, while the unscaled time adds up to 0.25 +
    // 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(time.time(), 0.375);
    EXPECT_DOUBLE_EQ(time.unscaled_time(), 0.5);
    EXPECT_DOUBLE_EQ(time.realtime_since_startup(), 0.5);
    EXPECT_EQ(world.engine().utc_now(), world.clock.utc_now());

    world.engine().time().time_scale = 0.0;
    // A scale of 0 freezes the scaled time at 0.375, while real time runs on from 0.5 to 0.75.
    world.frame(0.25);
    EXPECT_EQ(time.delta_time(), 0.0);
    EXPECT_DOUBLE_EQ(time.time(), 0.375);
    EXPECT_DOUBLE_EQ(time.realtime_since_startup(), 0.75);
}

}  // namespace
}  // namespace platform::engine_test
