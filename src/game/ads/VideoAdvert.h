#pragma once

// The rewarded video network of the main screen: its start, the video cooldown loop, loading and
// showing a video, the seven rewarded events, the reward and its report, the video boost, the
// network's banner and the small advert panels.
//
// It is no behaviour of its own: the screen that owns it lends its routines and its
// subscriptions, so the loop ends and the network's handlers are taken back when the screen goes.

#include <optional>
#include <string>

#include "platform/ads/VideoAds.h"
#include "platform/engine/Routine.h"
#include "platform/engine/RoutineScheduler.h"

namespace platform {
class Behaviour;
class Engine;
}  // namespace platform

namespace game {

class AdvertScreen;

class VideoAdvert {
  public:
    // `owner` runs the routines and holds the handlers; `screen` shows what the video earns. Both
    // must outlive this object.
    VideoAdvert(platform::Behaviour& owner, AdvertScreen& screen);
    VideoAdvert(const VideoAdvert&) = delete;
    VideoAdvert& operator=(const VideoAdvert&) = delete;

    // Starts the network with the configured ids; the rest follows its "initialised" event.
    void start_video_ads();
    void OnVideoAdsInitialized();
    // The screen's first snapshot has arrived: with the network already ready, the cooldown
    // loop starts now (it waited for the player's counts).
    void first_snapshot_arrived();

    // --- the network's banner
    void LoadBanner();
    void DestroyBanner();
    void RefreshBanner();
    void OnBannerLoadedEvent(const platform::ads::VideoAdArgs& args);
    void OnBannerFailedToLoadEvent(const platform::ads::VideoAdArgs& args);

    // --- the rewarded video
    void load_video_ad();
    void play_video_ad();
    void Rewarded_OnLoadedEvent(const platform::ads::VideoAdArgs& args);
    void Rewarded_OnFailedToLoadEvent(const platform::ads::VideoAdArgs& args);
    void Rewarded_OnFailedToOpenEvent(const platform::ads::VideoAdArgs& args);
    void Rewarded_OnClosedEvent(const platform::ads::VideoAdArgs& args);
    void Rewarded_OnRecordedImpressionEvent(const platform::ads::VideoAdArgs& args);
    void Rewarded_OnEarnedEvent(const platform::ads::VideoReward& reward);
    void Rewarded_OnClickedEvent(const platform::ads::VideoAdArgs& args);
    void RestartAdCooldownLoop();
    // Whether a rewarded video can be shown now, here and in the screen's "ad loaded" mark.
    void show_video_ready(bool ready);
    // A shown (or unopened) video is over: nothing is owed for it and the cooldown starts again.
    void video_ended();
    void visualise_video_gem();  // the video reward ("+4" / "+8")
    void reward_video_bonus();
    void showVideoAdOptions();
    void showAdInterrupted();
    void closeAdInterrupted();
    // The screen goes: a video still showing is closed, unpaid.
    void close_showing();

    bool canShowAd = false;
    bool rewardedIsLoading = false;
    bool rewardedIsReady = false;
    // A shown video whose reward has not been paid: the earned event pays once per shown video.
    bool video_shown_unpaid = false;
    // The video boost may be started once for the last earned video.
    bool video_bonus_ready = false;

    std::string BannerAdUnitId = "banner-320x50";
    std::string VideoAdUnitId = "rewarded-video";

  private:
    [[nodiscard]] platform::Engine& engine() const;
    [[nodiscard]] platform::ads::VideoAds* video_ads() const;
    platform::Routine AdCooldownLoop();

    platform::Behaviour& owner_;
    AdvertScreen& screen_;
    std::optional<platform::RoutineHandle> ad_cooldown_loop_;
    bool video_handlers_connected_ = false;
};

}  // namespace game
