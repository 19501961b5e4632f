#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "VideoAdFixture.h"
#include "game/ads/VideoAdRules.h"
#include "game/ads/VideoAdvert.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/text/DateTimeFormat.h"

namespace game::testing {
namespace {

using namespace std::chrono_literals;

TEST(VideoAdRules, CooldownTableAtItsEdges) {
    const std::pair<std::int32_t, double> rows[] = {
        {0, 0},    {1, 120},  {4, 120},  {5, 240},  {9, 240},
        {10, 360}, {14, 360}, {15, 720}, {19, 720}, {20, 1800},
    };
    for (const auto& [videos, seconds] : rows) {
        EXPECT_EQ(video_ads::GetAdCooldownSeconds(videos), seconds) << videos;
    }
}

TEST(VideoAdRules, RewardSteps) {
    const std::tuple<std::int32_t, std::int32_t, std::int32_t> rows[] = {
        {4, 0, 8}, {5, 0, 4}, {9, 1, 8}, {10, 1, 4}};
    for (const auto& [videos, p28, boost] : rows) {
        const auto reward = video_ads::video_reward(videos, p28);
        EXPECT_EQ(reward.boost, boost) << videos;
        EXPECT_EQ(reward.label, "+" + std::to_string(boost));
    }
}

// The network is ready before the player's counts arrive: nothing is decided until the first
// snapshot, which then holds the video back for its cooldown or the day's cap.
class VideoAdEntryTest : public VideoAdTest {
  protected:
    VideoAdEntryTest() { snapshot_at_start_ = false; }
};

TEST_F(VideoAdEntryTest, TheCooldownAndTheCapHoldFromTheFirstSnapshotOn) {
    ASSERT_TRUE(video().is_initialised());
    EXPECT_FALSE(advert().rewardedIsLoading) << "no load before the player's counts are known";
    EXPECT_FALSE(advert().canShowAd);

    Data::player.video = 4;
    last_video(10s);
    first_snapshot();
    EXPECT_FALSE(advert().rewardedIsLoading) << "4 videos, the last 10 s ago: 120 s to wait";
    for (int second = 0; second < 100; ++second) {
        frame(1.0);
    }
    EXPECT_FALSE(advert().rewardedIsLoading);
    for (int second = 0; second < 15; ++second) {
        frame(1.0);
    }
    EXPECT_TRUE(advert().rewardedIsLoading) << "the cooldown has run out";
}

TEST_F(VideoAdEntryTest, AtTheDaysCapNothingLoadsAfterTheSnapshot) {
    Data::player.video = 20;
    last_video(3h);
    first_snapshot();
    for (int second = 0; second < 15; ++second) {
        frame(1.0);
    }
    EXPECT_FALSE(advert().rewardedIsLoading);
    EXPECT_FALSE(advert().rewardedIsReady);
}

TEST_F(VideoAdTest, NoVideoYetLoadsAtOnce) {
    EXPECT_TRUE(advert().canShowAd);
    EXPECT_TRUE(advert().rewardedIsLoading);
}

// The cooldown after 4 videos is 120 s: at 119 s nothing loads, at 120 s the load starts.
TEST_F(VideoAdTest, CooldownKeepsTheLoadBackUntilItHasRunOut) {
    struct Row {
        std::int32_t videos;
        platform::Ticks ago;
        bool loads;
    };
    const Row rows[] = {{4, 119s, false}, {4, 120s, true},    {15, 719s, false},
                        {15, 720s, true}, {20, 1799s, false}, {19, 720s, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.videos) + " " + std::to_string(row.ago.count()));
        advert().rewardedIsLoading = false;
        Data::player.video = row.videos;
        last_video(row.ago);
        advert().RestartAdCooldownLoop();
        EXPECT_EQ(advert().canShowAd, row.loads);
        EXPECT_EQ(advert().rewardedIsLoading, row.loads);
    }
}

TEST_F(VideoAdTest, TheDaysCapBlocksTheLoad) {
    advert().rewardedIsLoading = false;
    Data::player.video = 20;
    last_video(2h);
    advert().RestartAdCooldownLoop();
    EXPECT_TRUE(advert().canShowAd);
    EXPECT_FALSE(advert().rewardedIsLoading);
}

// Watching with nothing loaded shows nothing and starts the cooldown loop again.
TEST_F(VideoAdTest, WatchingWithNothingLoadedRestartsTheLoop) {
    advert().canShowAd = false;
    advert().rewardedIsLoading = false;
    advert().play_video_ad();
    EXPECT_FALSE(video().showing());
    EXPECT_TRUE(advert().canShowAd) << "the loop ran again";
    EXPECT_TRUE(advert().rewardedIsLoading);
}

// The full-screen player belongs to the main screen: a video still showing when the screen goes
// is closed, unpaid, rather than left promising a reward that no screen would pay.
TEST_F(VideoAdTest, AVideoShowingWhenTheScreenGoesIsClosedUnpaid) {
    script("ready");
    advert().play_video_ad();
    frame();
    ASSERT_TRUE(video().showing());
    engine_.load_scene("Titlescreen");
    frame();
    frame();
    EXPECT_FALSE(video().showing());
    EXPECT_FALSE(video().playing());
    EXPECT_EQ(Data::player.video, 0);
}

// A video run to its end pays once, however often the network says so; the boost control it
// opens can be used once.
TEST_F(VideoAdTest, EarnedTwicePaysOnceAndTheBoostStartsOnce) {
    script("ready");
    EXPECT_TRUE(advert().rewardedIsReady);
    advert().play_video_ad();
    frame();
    ASSERT_TRUE(video().showing());
    script("earn");
    advert().Rewarded_OnEarnedEvent(platform::ads::VideoReward{"rewarded-video"});  // again
    EXPECT_EQ(Data::player.video, 1);
    EXPECT_EQ(Data::player.u18, 8);
    EXPECT_EQ(Data::player.ads_this_week, 1);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 1);
    script("close");
    EXPECT_FALSE(video().showing());

    ASSERT_EQ(engine_.press(*engine_.find("Button_VideoBonus")),
              platform::Engine::PressResult::Pressed);
    EXPECT_EQ(Data::player.video_active, 1);
    EXPECT_EQ(Data::player.ads_this_week, 2) << "the week's count rises by two per video";
    EXPECT_EQ(link_->count(Tag::VIDEO), 1);
    EXPECT_EQ(engine_.press(*engine_.find("Button_VideoBonus")),
              platform::Engine::PressResult::NotInteractable);
    advert().reward_video_bonus();
    EXPECT_EQ(link_->count(Tag::VIDEO), 1);
}

// A video closed before its end earns nothing; at the day's limit the earned event pays nothing.
TEST_F(VideoAdTest, ClosedEarlyOrPastTheLimitPaysNothing) {
    script("ready");
    advert().play_video_ad();
    frame();
    script("close");
    EXPECT_EQ(Data::player.video, 0);
    EXPECT_FALSE(video().showing());

    advert().video_shown_unpaid = true;
    Data::player.video = 20;
    advert().Rewarded_OnEarnedEvent(platform::ads::VideoReward{"rewarded-video"});
    EXPECT_EQ(Data::player.video, 20);
    EXPECT_EQ(link_->count(Tag::ADVERT_COMPLETED), 0);
}

// The banner loads once the first snapshot has arrived and shows at the top centre.
TEST_F(VideoAdEntryTest, BannerLoadsWithTheFirstSnapshot) {
    EXPECT_FALSE(video().banner_shown());
    first_snapshot();
    frame();  // the loaded event
    EXPECT_TRUE(video().banner_shown());
    advert().DestroyBanner();
    EXPECT_FALSE(video().banner_shown());
}

}  // namespace
}  // namespace game::testing
