/*
 * Carries a rewarded video from the network's start to its payment. Initialisation connects the
 * handlers and starts the cooldown loop; when the wait is over the loop requests a video, the
 * loaded event offers it, play_video_ad shows it and the earned event pays. A failed load, a
 * failed opening and a close all restart the loop, which begins the next round. The steps share
 * canShowAd, rewardedIsLoading and video_shown_unpaid, and take the count and last stamp from
 * Data::player, so the loop has to wait for the player's data as well as for the network.
 */
#include "game/ads/VideoAdvert.h"

#include <chrono>
#include <string>
#include <utility>

#include "game/ads/AdvertScreen.h"
#include "game/ads/VideoAdRules.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/settings/Settings.h"
#include "platform/text/DateTimeFormat.h"

namespace game {
namespace {

// One name for both ends: Rewarded_OnEarnedEvent makes this button usable and reward_video_bonus
// takes it away again.
constexpr std::string_view kVideoBonusButton = "Button_VideoBonus";

}  // namespace

VideoAdvert::VideoAdvert(platform::Behaviour& owner, AdvertScreen& screen)
    : owner_(owner), screen_(screen) {}

platform::Engine& VideoAdvert::engine() const {
    return owner_.engine();
}

// Null when there are no advert networks or they offer no video one. Callers check for it on each
// use, so the screen carries on without videos.
platform::ads::VideoAds* VideoAdvert::video_ads() const {
    auto* networks = engine().services().adverts;
    return networks == nullptr ? nullptr : networks->video_ads();
}

// --- the network's start ----------------------------------------------------------------------

void VideoAdvert::start_video_ads() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    const auto* settings = engine().services().settings;
    // Registered before initialise, so that an initialised event raised during that call still
    // finds its handler.
    ads->register_initialised(owner_.subscriptions(), [this] { OnVideoAdsInitialized(); });
    ads->initialise(settings == nullptr ? "0" : settings->adverts.videoads_publisher_id,
                    settings == nullptr ? "0" : settings->adverts.videoads_app_id);
}

void VideoAdvert::OnVideoAdsInitialized() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    using Args = platform::ads::VideoAdArgs;
    // Connected once for the owning screen; the engine takes them back when the screen goes.
    if (!video_handlers_connected_) {
        // Without this flag a repeated initialised event would connect the handlers again, and one
        // earned or loaded event would then run its handler twice.
        video_handlers_connected_ = true;
        auto& owner = owner_.subscriptions();
        ads->on_banner_loaded(owner, [this](const Args& a) { OnBannerLoadedEvent(a); });
        ads->on_banner_failed(owner, [this](const Args& a) { OnBannerFailedToLoadEvent(a); });
        ads->on_rewarded_loaded(owner, [this](const Args& a) { Rewarded_OnLoadedEvent(a); });
        ads->on_rewarded_failed_to_load(owner,
                                        [this](const Args& a) { Rewarded_OnFailedToLoadEvent(a); });
        ads->on_rewarded_failed_to_open(owner,
                                        [this](const Args& a) { Rewarded_OnFailedToOpenEvent(a); });
        ads->on_rewarded_closed(owner, [this](const Args& a) { Rewarded_OnClosedEvent(a); });
        ads->on_rewarded_impression(
            owner, [this](const Args& a) { Rewarded_OnRecordedImpressionEvent(a); });
        ads->on_rewarded_earned(
            owner, [this](const platform::ads::VideoReward& r) { Rewarded_OnEarnedEvent(r); });
        ads->on_rewarded_clicked(owner, [this](const Args& a) { Rewarded_OnClickedEvent(a); });
    }
    GameLog::LogMessage("VideoAds initialised");
    // Starts nothing while the player's data is still missing; first_snapshot_arrived makes up for
    // it later.
    RestartAdCooldownLoop();
}

// The other half of OnVideoAdsInitialized: whichever comes second, the network or the player's
// data, gets the loop going. The screen must already report initial_data_loaded() when it calls
// this, or the restart does nothing.
void VideoAdvert::first_snapshot_arrived() {
    if (auto* ads = video_ads(); ads != nullptr && ads->is_initialised()) {
        RestartAdCooldownLoop();  // the network was ready before the player's counts
    }
}

// --- banner -----------------------------------------------------------------------------------

void VideoAdvert::LoadBanner() {
    if (auto* ads = video_ads()) {
        ads->load_banner(BannerAdUnitId, platform::ads::BannerPosition::TopCenter);
    }
}
void VideoAdvert::DestroyBanner() {
    if (auto* ads = video_ads()) {
        ads->destroy_banner(BannerAdUnitId);
    }
}
void VideoAdvert::RefreshBanner() {
    if (auto* ads = video_ads()) {
        ads->refresh_banner(BannerAdUnitId);
    }
}
void VideoAdvert::OnBannerLoadedEvent(const platform::ads::VideoAdArgs& args) {
    if (auto* ads = video_ads()) {
        // LoadBanner only requests the banner; it is shown from here, using the unit named in the
        // event.
        ads->show_banner(args.ad_unit);
    }
}
void VideoAdvert::OnBannerFailedToLoadEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("banner failed to load: " + args.ad_unit);
}

// --- the cooldown loop ------------------------------------------------------------------------

void VideoAdvert::RestartAdCooldownLoop() {
    // The old loop is stopped first, so that two loops never run side by side, each setting
    // canShowAd and asking for a video.
    if (ad_cooldown_loop_) {
        owner_.stop_routine(*ad_cooldown_loop_);
        ad_cooldown_loop_.reset();
    }
    // The loop reads the player's videos and last video: until this screen's first snapshot has
    // been applied they may be another session's (or none), so the first snapshot starts it.
    if (screen_.initial_data_loaded()) {
        ad_cooldown_loop_ = owner_.start_routine(AdCooldownLoop());
    }
}

// Checks once a second until the wait is over. The count and the stamp are read afresh on each
// pass, so a change to the player's data alters a wait already running. The loop ends after one
// call to load_video_ad and needs RestartAdCooldownLoop to run again.
platform::Routine VideoAdvert::AdCooldownLoop() {
    for (;;) {
        // With 5 videos the wait is 240 s: 100 s after the last one the loop sleeps, and at 240 s
        // it goes on to load.
        const double cooldown = video_ads::GetAdCooldownSeconds(Data::player.video);
        // A count of 0 or less has no wait, so the stamp is not read and may be empty.
        if (cooldown > 0) {
            const auto last = platform::text::parse_utc(Data::player.last_ad_timestamp);
            if (!last) {
                co_return;  // an unreadable stamp ends the loop; the next restart tries again
            }
            const double elapsed =
                std::chrono::duration<double>(engine().utc_now() - *last).count();
            if (elapsed < cooldown) {
                canShowAd = false;
                co_await platform::WaitForSeconds{1};
                continue;
            }
        }
        canShowAd = true;
        load_video_ad();
        co_return;
    }
}

// --- loading and showing ----------------------------------------------------------------------

void VideoAdvert::load_video_ad() {
    // At the day's limit nothing is requested, even with the cooldown over. rewardedIsLoading
    // holds back a second request until the loaded or failed event clears it.
    if (!canShowAd || Data::player.video >= Data::max_video || rewardedIsLoading) {
        return;
    }
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    // A video that is already loaded is offered straight away. No request is made, so
    // rewardedIsLoading must stay false: no load event would come to clear it.
    if (ads->is_rewarded_ready(VideoAdUnitId)) {
        show_video_ready(true);
        return;
    }
    // Set before the request, so that an event raised inside load_rewarded has the last word on
    // both flags.
    rewardedIsLoading = true;
    rewardedIsReady = false;
    ads->load_rewarded(VideoAdUnitId);
}

void VideoAdvert::play_video_ad() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads != nullptr && ads->is_rewarded_ready(VideoAdUnitId)) {
        // The offer is withdrawn before the video opens, so the screen does not go on offering one
        // that is being used up.
        show_video_ready(false);
        // Set before show_rewarded, because the earned event pays only while this is true.
        video_shown_unpaid = true;
        ads->show_rewarded(VideoAdUnitId);
        return;
    }
    GameLog::LogMessage("Rewarded ad blocked: not ready.");
    RestartAdCooldownLoop();
}

// --- rewarded events --------------------------------------------------------------------------

void VideoAdvert::Rewarded_OnLoadedEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded loaded: " + args.ad_unit);
    rewardedIsLoading = false;
    auto* ads = video_ads();
    // Readiness is asked of the network for VideoAdUnitId rather than taken from the event, so the
    // offer matches what play_video_ad will check.
    const bool ready = ads != nullptr && ads->is_rewarded_ready(VideoAdUnitId);
    show_video_ready(ready);
}

void VideoAdvert::Rewarded_OnFailedToLoadEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded failed to load: " + args.ad_unit);
    // Cleared before the restart: the loop ends in load_video_ad, which refuses while a load is
    // marked as running.
    rewardedIsLoading = false;
    show_video_ready(false);
    RestartAdCooldownLoop();
}

void VideoAdvert::Rewarded_OnFailedToOpenEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded failed to open: " + args.ad_unit);
    video_ended();
}

void VideoAdvert::Rewarded_OnClosedEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded closed: " + args.ad_unit);
    video_ended();
}

void VideoAdvert::show_video_ready(bool ready) {
    rewardedIsReady = ready;
    screen_.show_video_ready(ready);
}

// The common end of a shown video, paid or not. Clearing video_shown_unpaid means that an earned
// event arriving after this pays nothing. If the video was paid, the restarted loop measures from
// the stamp written then.
void VideoAdvert::video_ended() {
    show_video_ready(false);
    video_shown_unpaid = false;
    RestartAdCooldownLoop();
}

void VideoAdvert::Rewarded_OnRecordedImpressionEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded impression: " + args.ad_unit);
}

void VideoAdvert::Rewarded_OnClickedEvent(const platform::ads::VideoAdArgs& /*args*/) {}

// The network's type and amount are only logged; what the player gets comes from video_reward.
void VideoAdvert::Rewarded_OnEarnedEvent(const platform::ads::VideoReward& reward) {
    GameLog::LogMessage("rewarded earned: " + reward.type + " " + std::to_string(reward.amount));
    // One payment per shown video, and never past the day's limit.
    if (!std::exchange(video_shown_unpaid, false) || Data::player.video >= Data::max_video) {
        return;
    }
    Player& player = Data::player;
    // Counted before visualise_video_gem, since video_reward expects this video to be included:
    // the 4th gives 8, the 5th gives 4 unless p28 is at least 1.
    player.video += 1;
    player.ads_this_week += 1;
    // The cooldown runs from this moment, when the reward is earned, not from the closing of the
    // video. The text must stay readable by parse_utc, or AdCooldownLoop stops.
    player.last_ad_timestamp = platform::text::format_round_trip(engine().utc_now());
    if (NetworkingManager* manager = NetworkingManager::Instance(engine())) {
        manager->advert_completed("video", 1);
    }
    visualise_video_gem();
    // The boost can now be started, once, for this video.
    video_bonus_ready = true;
    (void)set_button_usable(engine(), kVideoBonusButton, true);
    (void)set_panel_shown(engine(), "Canvas_VideoAdAvailableVideoAds", true);
}

void VideoAdvert::visualise_video_gem() {
    Player& player = Data::player;
    const auto reward = video_ads::video_reward(player.video, player.p28);
    player.u18 += reward.boost;
    // Label and boost come from the same result, so the screen shows the amount that was added.
    screen_.show_reward(reward.label);
}

// --- the video boost and the small handlers ---------------------------------------------------

void VideoAdvert::reward_video_bonus() {
    // Testing the flag also spends it: a second call finds false and returns, so the boost cannot
    // start again until Rewarded_OnEarnedEvent sets it.
    if (!std::exchange(video_bonus_ready, false)) {
        return;
    }
    // Used: the control goes until another video is earned; the mine view says the boost runs.
    (void)set_button_usable(engine(), kVideoBonusButton, false);
    (void)set_panel_shown(engine(), "Canvas_VideoAdAvailableVideoAds", false);
    screen_.start_video_boost(engine().utc_now());
    Data::player.ads_this_week += 1;
    (void)set_text(engine(), "rankings_info_text", "");
    Data::player.video_active = 1;
    if (NetworkingManager* manager = NetworkingManager::Instance(engine())) {
        manager->video_watched();
    }
}

void VideoAdvert::showVideoAdOptions() {
    (void)set_panel_shown(engine(), "Canvas_VideoAdAvailableVideoAds", true);
    (void)set_button_usable(engine(), "Button_VideoAdAvailableVideoAds", true);
}

void VideoAdvert::showAdInterrupted() {
    Data::player.focus_lost_during_advert = true;
    (void)set_panel_shown(engine(), "Canvas_audio_disturbed", true);
}

// Hides the panel only; focus_lost_during_advert stays set.
void VideoAdvert::closeAdInterrupted() {
    (void)set_panel_shown(engine(), "Canvas_audio_disturbed", false);
}

void VideoAdvert::close_showing() {
    // The full-screen player belongs to the screen: a video still showing when the screen goes
    // is closed unpaid, so it promises no reward that no screen would pay.
    if (auto* ads = video_ads(); ads != nullptr && ads->showing()) {
        ads->close_rewarded();
    }
}

}  // namespace game
