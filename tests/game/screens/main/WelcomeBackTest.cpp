#include "game/screens/main/WelcomeBack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "MainScreenFixture.h"
#include "platform/storage/Preferences.h"

namespace game {
namespace {

TEST(WelcomeSummary, OnlyMoreThanAMinuteOfProductionSinceTheCountKept) {
    const LastSeenCount kept{1000, 1'000'000};
    struct Case {
        std::optional<LastSeenCount> last;
        double gems_now;
        double rate;
        std::int64_t now;
        std::optional<double> mined;  // nullopt: no panel
    };
    const Case cases[] = {
        {std::nullopt, 5000, 60, 1'003'600, std::nullopt},  // the first session on the device
        {kept, 1060, 60, 1'003'600, std::nullopt},          // exactly one minute's worth
        {kept, 1061, 60, 1'003'600, 61},                    // a little more
        {kept, 217'000, 60, 1'003'600, 216'000},            // an hour of a 60 /min mine
        {kept, 5000, 0, 1'003'600, std::nullopt},           // no goblins: nothing mined
        {kept, 900, 60, 1'003'600, std::nullopt},           // fewer gems (spent elsewhere)
        {kept, 5000, 60, 1'000'000, 4000},                  // back within the second
        {kept, 5000, 60, 999'000, std::nullopt},            // the clock ran back
        {kept, NAN, 60, 1'003'600, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto summary = welcome_summary(c.last, c.gems_now, c.rate, c.now);
        ASSERT_EQ(summary.has_value(), c.mined.has_value()) << c.gems_now << " at " << c.now;
        if (summary) {
            EXPECT_DOUBLE_EQ(summary->mined, *c.mined);
            EXPECT_EQ(summary->seconds_away, c.now - c.last->unix_seconds);
        }
    }
}

TEST(WelcomeSummary, SaysHowLongAndWhatWasMined) {
    const std::pair<std::int64_t, const char*> away[] = {
        {0, "0 s"},          {59, "59 s"},        {60, "1 min"},          {3599, "59 min"},
        {3600, "1 h"},       {3900, "1 h 5 min"}, {86399, "23 h 59 min"}, {86400, "1 d"},
        {187200, "2 d 4 h"},
    };
    for (const auto& [seconds, text] : away) {
        EXPECT_EQ(away_text(seconds), text) << seconds;
    }
    EXPECT_EQ(welcome_text({3900, 216'000}, Notation::Short),
              "You were away for 1 h 5 min.\nYour goblins mined 216 K gems meanwhile.");
    EXPECT_EQ(welcome_text({60, 1'234'567}, Notation::Scientific),
              "You were away for 1 min.\nYour goblins mined 1.23e6 gems meanwhile.");
}

TEST(WelcomeSummary, TheKeptCountReadsBackAndNothingElseDoes) {
    for (const LastSeenCount count : {LastSeenCount{0, 0}, LastSeenCount{1234.5, 1'766'700'000},
                                      LastSeenCount{1e300, 7}, LastSeenCount{0.1, -5}}) {
        const auto back = read_stored_count(stored_count_text(count));
        ASSERT_TRUE(back.has_value()) << stored_count_text(count);
        EXPECT_EQ(back->gems, count.gems);
        EXPECT_EQ(back->unix_seconds, count.unix_seconds);
    }
    for (const char* text :
         {"", "12", "12 ", " 12", "x 12", "12 x", "12 13 14", "inf 3", "nan 3", "12 3.5"}) {
        EXPECT_FALSE(read_stored_count(text).has_value()) << '"' << text << '"';
    }
}

// The panel on the real layout: a count kept from the last session, then the first snapshot.
class WelcomeBackScreen : public testing::MainScreenTest {
  protected:
    WelcomeBackScreen() : preferences_(data_dir_.path() / "prefs.json") {
        services_.preferences = &preferences_;
        // The last session on this device saw 1,000 gems two hours and five minutes ago.
        using namespace std::chrono;
        const auto then = testing::test_start() - 2h - 5min;
        preferences_.set_string(
            "welcome_back_count_0",
            stored_count_text({1000, duration_cast<seconds>(then.time_since_epoch()).count()}));
    }

    // The screen goes (and keeps its count) while the preferences are still there.
    void TearDown() override { (void)engine_.load_scene_now("Titlescreen"); }

    void snapshot(double gems, double rate) {
        Data::player.gems = gems;
        Data::player.rate = rate;
        first_snapshot();
    }

    platform::storage::Preferences preferences_;
};

TEST_F(WelcomeBackScreen, SaysWhatWasMinedAndClosesAfterSixSeconds) {
    EXPECT_FALSE(shown("Canvas_WelcomeBack")) << "not before the snapshot";
    snapshot(126'000, 1000);
    ASSERT_TRUE(shown("Canvas_WelcomeBack"));
    EXPECT_EQ(text("WelcomeBack_text"),
              "You were away for 2 h 5 min.\nYour goblins mined 125 K gems meanwhile.");
    // The count is kept for the next session at once.
    const auto kept = read_stored_count(preferences_.get_string("welcome_back_count_0"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->gems, 126'000);
    for (int i = 0; i < 100; ++i) {  // 5 s
        frame();
    }
    EXPECT_TRUE(shown("Canvas_WelcomeBack"));
    for (int i = 0; i < 25; ++i) {
        frame();
    }
    EXPECT_FALSE(shown("Canvas_WelcomeBack"));
}

TEST_F(WelcomeBackScreen, ATapClosesItAndTheGamesPanelsOpenOverIt) {
    snapshot(126'000, 1000);
    ASSERT_TRUE(shown("Canvas_WelcomeBack"));
    // The game's own panels open while it shows.
    ASSERT_EQ(engine_.press(*engine_.find("Button_Recruit")),
              platform::Engine::PressResult::Pressed);
    frame();
    EXPECT_TRUE(shown("Canvas_Recruit"));
    ASSERT_EQ(engine_.press(*engine_.find("WelcomeBack_close")),
              platform::Engine::PressResult::Pressed);
    frame();
    EXPECT_FALSE(shown("Canvas_WelcomeBack"));
    EXPECT_TRUE(shown("Canvas_Recruit"));
}

TEST_F(WelcomeBackScreen, LessThanAMinuteOfProductionShowsNothing) {
    snapshot(1500, 1000);
    frame();
    EXPECT_FALSE(shown("Canvas_WelcomeBack"));
    const auto kept = read_stored_count(preferences_.get_string("welcome_back_count_0"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->gems, 1500);
}

}  // namespace
}  // namespace game
