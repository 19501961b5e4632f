// The main screen hands handlers to services that outlive it (the advert networks, the consent
// service). Whichever way the screen is left, the engine takes them back with it: events that
// come after it has gone reach only the screen that is there now. Run under AddressSanitizer, a
// handler of a screen that is gone would be a use after free.
#include <functional>
#include <memory>
#include <string>

#include "VideoAdFixture.h"
#include "game/ads/VideoAdvert.h"
#include "game/screens/main/MainMenu.h"
#include "platform/consent/ConsentSdk.h"

namespace game::testing {
namespace {

struct WayOut {
    const char* name;
    std::function<void(Library&, platform::Engine&)> leave;
};

class ScreenLifetimeTest : public VideoAdTest, public ::testing::WithParamInterface<WayOut> {
  protected:
    void before_screen() override {
        consent_.attach(engine_);
        services_.consent = &consent_;
    }
    void TearDown() override {
        VideoAdTest::TearDown();
        services_.consent = nullptr;
    }
    [[nodiscard]] MainMenu* live_menu() {
        return dynamic_cast<MainMenu*>(engine_.find_behaviour(MainMenu::kTypeName));
    }

    platform::consent::ConsentSdk consent_{clock_, nullptr, {}};
};

TEST_P(ScreenLifetimeTest, EventsAfterTheScreenHasGoneReachOnlyTheNextScreen) {
    MainMenu* first = menu_;
    ASSERT_NE(first, nullptr);
    ASSERT_GT(video().attached_handlers(), 0u);
    ASSERT_TRUE(consent_.dialog_open()) << "the first screen asked for consent";
    const std::string banner_unit = first->video().BannerAdUnitId;  // `first` is gone once left

    GetParam().leave(*library_, engine_);
    frame();
    frame();
    ASSERT_NE(engine_.find("Title marker"), nullptr) << "back on the title screen";
    ASSERT_EQ(live_menu(), nullptr);
    EXPECT_EQ(video().attached_handlers(), 0u) << "the screen took its handlers with it";

    // Events while no main screen is there: none may reach the one that went.
    ASSERT_TRUE(consent_.answer(platform::consent::Choice::AcceptAll));
    script("ready");
    video().refresh_banner(banner_unit);
    video().load_rewarded("another-unit");
    frame();

    // The main screen again, with its own snapshot.
    engine_.load_scene("Main");
    frame();
    MainMenu* second = live_menu();
    ASSERT_NE(second, nullptr);
    library_->initial_data = true;
    frame();
    frame();
    const auto attached = video().attached_handlers();
    EXPECT_GT(attached, 0u);

    // Every kind of event, all heard by the second screen alone.
    video().refresh_banner(banner_unit);
    video().load_rewarded("another-unit");  // fails to load
    frame();
    second->video().rewardedIsLoading = false;
    Data::player.video = 0;
    Data::player.last_ad_timestamp.clear();
    second->video().RestartAdCooldownLoop();
    script("ready");
    ASSERT_TRUE(second->video().rewardedIsReady);
    second->video().play_video_ad();
    frame();
    ASSERT_TRUE(video().showing());
    script("earn");
    EXPECT_EQ(Data::player.video, 1) << "paid once, by the screen that showed it";
    video().close_rewarded();
    frame();
    ASSERT_TRUE(second->invoke("showCMPoptions"));
    ASSERT_TRUE(consent_.answer(platform::consent::Choice::RejectAll));
    frame();  // the dismissal, which asks for the string
    frame();  // the string
    EXPECT_EQ(video().attached_handlers(), attached) << "nothing connected twice";
    EXPECT_EQ(networks_->scene_audio()->consent_string(), consent_.tc_string())
        << "the second screen handed the answer on";
}

const WayOut kWaysOut[] = {
    {"SceneLoad", [](Library&, platform::Engine& engine) { engine.load_scene("Titlescreen"); }},
    {"InactivityLogOut",
     [](Library& board, platform::Engine&) { board.INACTIVITY_DISCONNECT = true; }},
    {"DeviceClaimedThisSeason",
     [](Library& board, platform::Engine&) { board.device_error = true; }},
    {"VersionRefused", [](Library& board, platform::Engine&) { board.versionMissmatch = true; }},
};

INSTANTIATE_TEST_SUITE_P(EveryWayOff, ScreenLifetimeTest, ::testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game::testing
