// The main screen's rewarded video and banner: the network's start, the video cooldown loop,
// loading and showing, the seven rewarded events, the reward and its report, the video boost and
// the small advert handlers.
#include <chrono>
#include <string>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/networking/NetworkingManager.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/VideoAdRules.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/settings/Settings.h"
#include "platform/text/DateTimeFormat.h"

namespace game {
namespace {

constexpr std::string_view kVideoBonusButton = "Button_VideoBonus";

}  // namespace

// Only the parameterless operations are listed here. The advert events carry arguments and are
// subscribed in OnVideoAdsInitialized instead.
void MainMenu::register_video_operations() {
    static constexpr std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"LoadBanner", &MainMenu::LoadBanner},
        {"DestroyBanner", &MainMenu::DestroyBanner},
        {"RefreshBanner", &MainMenu::RefreshBanner},
        {"play_video_ad", &MainMenu::play_video_ad},
        {"showVideoAdOptions", &MainMenu::showVideoAdOptions},
        {"showAdInterrupted", &MainMenu::showAdInterrupted},
        {"closeAdInterrupted", &MainMenu::closeAdInterrupted},
        {"reward_video_bonus", &MainMenu::reward_video_bonus},
    };
    add_operations(operations);
}

// Gives null when the engine has no services, no advert networks or no video network. Callers ask
// again for each use and check the result, so the screen also runs without adverts.
platform::ads::VideoAds* MainMenu::video_ads() {
    auto* networks = engine().has_services() ? engine().services().adverts : nullptr;
    return networks == nullptr ? nullptr : networks->video_ads();
}

// --- the network's start ----------------------------------------------------------------------

void MainMenu::start_video_ads() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    // A non-null video_ads() already implies has_services(), which is why services() is called
    // without asking again.
    const auto* settings = engine().services().settings;
    // Registered before initialise(), so that a start which completes at once still reaches the
    // handler.
    ads->register_initialised([this] { OnVideoAdsInitialized(); });
    ads->initialise(settings == nullptr ? "0" : settings->adverts.videoads_publisher_id,
                    settings == nullptr ? "0" : settings->adverts.videoads_app_id);
}

void MainMenu::OnVideoAdsInitialized() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    using Args = platform::ads::VideoAdArgs;
    // Subscribes once. Were initialisation reported a second time, a second set of handlers would
    // run each event twice; the non-empty list prevents that.
    if (video_handlers_.empty()) {
        video_handlers_ = {
            ads->on_banner_loaded([this](const Args& a) { OnBannerLoadedEvent(a); }),
            ads->on_banner_failed([this](const Args& a) { OnBannerFailedToLoadEvent(a); }),
            ads->on_rewarded_loaded([this](const Args& a) { Rewarded_OnLoadedEvent(a); }),
            ads->on_rewarded_failed_to_load(
                [this](const Args& a) { Rewarded_OnFailedToLoadEvent(a); }),
            ads->on_rewarded_failed_to_open(
                [this](const Args& a) { Rewarded_OnFailedToOpenEvent(a); }),
            ads->on_rewarded_closed([this](const Args& a) { Rewarded_OnClosedEvent(a); }),
            ads->on_rewarded_impression(
                [this](const Args& a) { Rewarded_OnRecordedImpressionEvent(a); }),
            ads->on_rewarded_earned(
                [this](const platform::ads::VideoReward& r) { Rewarded_OnEarnedEvent(r); }),
            ads->on_rewarded_clicked([this](const Args& a) { Rewarded_OnClickedEvent(a); }),
        };
    }
    GameLog::LogMessage("VideoAds initialised");
    // Comes after the subscriptions, because the loop may load a video straight away and the
    // loaded event needs its handler.
    RestartAdCooldownLoop();
}

// --- banner -----------------------------------------------------------------------------------

void MainMenu::LoadBanner() {
    if (auto* ads = video_ads()) {
        ads->load_banner(BannerAdUnitId, platform::ads::BannerPosition::TopCenter);
    }
}
void MainMenu::DestroyBanner() {
    if (auto* ads = video_ads()) {
        ads->destroy_banner(BannerAdUnitId);
    }
}
void MainMenu::RefreshBanner() {
    if (auto* ads = video_ads()) {
        ads->refresh_banner(BannerAdUnitId);
    }
}
// Completes LoadBanner, which only asks for the banner; it is shown here once the network reports
// it loaded.
void MainMenu::OnBannerLoadedEvent(const platform::ads::VideoAdArgs& args) {
    if (auto* ads = video_ads()) {
        ads->show_banner(args.ad_unit);
    }
}
void MainMenu::OnBannerFailedToLoadEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("banner failed to load: " + args.ad_unit);
}

// --- the cooldown loop ------------------------------------------------------------------------

void MainMenu::RestartAdCooldownLoop() {
    // Stops the previous loop so that two never run side by side. AdCooldownLoop does not clear
    // the handle when it ends, so the routine stopped here may already have finished.
    if (ad_cooldown_loop_) {
        stop_routine(*ad_cooldown_loop_);
    }
    ad_cooldown_loop_ = start_routine(AdCooldownLoop());
}

// Waits out the cooldown, then loads one video and ends; the events restart it. Count and stamp
// are read afresh on each pass. With a cooldown of 60 seconds and a stamp 58.5 seconds old, the
// passes at 58.5 and 59.5 wait and the one at 60.5 loads.
platform::Routine MainMenu::AdCooldownLoop() {
    for (;;) {
        const double cooldown = video_ads::GetAdCooldownSeconds(Data::player.video);
        // With no cooldown the stamp is not read, so an empty or unreadable one does not hold back
        // the video.
        if (cooldown > 0) {
            const auto last = platform::text::parse_utc(Data::player.last_ad_timestamp);
            if (!last) {
                co_return;  // an unreadable stamp ends the loop; the next restart tries again
            }
            // Measured from the clock rather than by counting waits, so time during which the loop
            // did not run counts too. A stamp ahead of the clock gives a negative value and keeps
            // the loop waiting.
            const double elapsed =
                std::chrono::duration<double>(engine().utc_now() - *last).count();
            if (elapsed < cooldown) {
                canShowAd = false;
                co_await platform::WaitForSeconds{1};
                continue;
            }
        }
        // Must be set before the call, since load_video_ad returns at once while it is false.
        canShowAd = true;
        load_video_ad();
        co_return;
    }
}

// --- loading and showing ----------------------------------------------------------------------

void MainMenu::load_video_ad() {
    // Three gates: the cooldown is over, the day's limit is not reached, and no load is under way.
    // With a limit of 10, a count of 9 still loads and a count of 10 does not.
    if (!canShowAd || Data::player.video >= Data::max_video || rewardedIsLoading) {
        return;
    }
    platform::ads::VideoAds* ads = video_ads();
    if (ads == nullptr) {
        return;
    }
    // A video the network already holds is offered as it is, without a second load.
    if (ads->is_rewarded_ready(VideoAdUnitId)) {
        show_video_ready(true);
        return;
    }
    // Both flags change before the request. If the loaded or failed event came during the call,
    // setting rewardedIsLoading afterwards would leave it true and block later loads.
    rewardedIsLoading = true;
    rewardedIsReady = false;
    ads->load_rewarded(VideoAdUnitId);
}

void MainMenu::play_video_ad() {
    platform::ads::VideoAds* ads = video_ads();
    if (ads != nullptr && ads->is_rewarded_ready(VideoAdUnitId)) {
        show_video_ready(false);
        // Marks this showing as owed one reward. It is set before the video opens, so an earned
        // event finds it whenever it comes during the showing.
        video_shown_unpaid = true;
        ads->show_rewarded(VideoAdUnitId);
        return;
    }
    GameLog::LogMessage("Rewarded ad blocked: not ready.");
    // Leads back to load_video_ad once the cooldown allows, so a press without a video also works
    // as a request for one.
    RestartAdCooldownLoop();
}

// --- rewarded events --------------------------------------------------------------------------

void MainMenu::Rewarded_OnLoadedEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded loaded: " + args.ad_unit);
    rewardedIsLoading = false;
    auto* ads = video_ads();
    // The network is asked about this screen's own unit instead of relying on the event, whose
    // unit may be another.
    const bool ready = ads != nullptr && ads->is_rewarded_ready(VideoAdUnitId);
    show_video_ready(ready);
}

void MainMenu::Rewarded_OnFailedToLoadEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded failed to load: " + args.ad_unit);
    // Cleared before the loop restarts; otherwise load_video_ad would take the failed load for one
    // still under way and return.
    rewardedIsLoading = false;
    show_video_ready(false);
    RestartAdCooldownLoop();
}

void MainMenu::Rewarded_OnFailedToOpenEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded failed to open: " + args.ad_unit);
    video_ended();
}

void MainMenu::Rewarded_OnClosedEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded closed: " + args.ad_unit);
    video_ended();
}

// Keeps the two readiness flags and the status object in step, so change them through here rather
// than one by one.
void MainMenu::show_video_ready(bool ready) {
    rewardedIsReady = ready;
    video_ad_ready = ready;
    if (AdLoadedStatus != nullptr) {
        AdLoadedStatus->set_active(ready);
    }
}

// Common end of a showing, whether the video closed or never opened.
void MainMenu::video_ended() {
    show_video_ready(false);
    // Withdraws the reward still owed: an earned event pays only if it arrives before the closed
    // event.
    video_shown_unpaid = false;
    // The new loop reads the stamp that a paid video has just written. After an unpaid one the
    // earlier stamp still counts.
    RestartAdCooldownLoop();
}

void MainMenu::Rewarded_OnRecordedImpressionEvent(const platform::ads::VideoAdArgs& args) {
    GameLog::LogMessage("rewarded impression: " + args.ad_unit);
}

void MainMenu::Rewarded_OnClickedEvent(const platform::ads::VideoAdArgs& /*args*/) {}

// Pays for a watched video. std::exchange reads and clears the mark in one step, so a repeated
// event for the same showing returns early. The network's type and amount are only logged; the
// game works out its own reward in visualise_video_gem.
void MainMenu::Rewarded_OnEarnedEvent(const platform::ads::VideoReward& reward) {
    GameLog::LogMessage("rewarded earned: " + reward.type + " " + std::to_string(reward.amount));
    // One payment per shown video, and never past the day's limit.
    if (!std::exchange(video_shown_unpaid, false) || Data::player.video >= Data::max_video) {
        return;
    }
    Player& player = Data::player;
    // Raised before visualise_video_gem, which passes the new count on: the third video of the day
    // is rewarded as number 3.
    player.video += 1;
    player.ads_this_week += 1;
    // AdCooldownLoop reads this text back with parse_utc, so the written format must remain one
    // that it accepts.
    player.last_ad_timestamp = platform::text::format_round_trip(engine().utc_now());
    // Without a manager the report is skipped, but the counts and the reward still apply on this
    // device.
    if (NetworkingManager* manager = network()) {
        manager->advert_completed("video", 1);
    }
    visualise_video_gem();
    // The boost can now be started, once, for this video.
    video_bonus_ready = true;
    (void)set_button_usable(engine(), kVideoBonusButton, true);
    (void)set_panel_shown(engine(), "Canvas_VideoAdAvailableVideoAds", true);
}

void MainMenu::visualise_video_gem() {
    Player& player = Data::player;
    const auto reward = video_ads::video_reward(player.video, player.p28);
    // Added before upgrades_updated(), so that the redraw already includes the boost.
    player.u18 += reward.boost;
    ShowRewardParticle(reward.label);
    upgrades_updated();
}

// --- the video boost and the small handlers ---------------------------------------------------

void MainMenu::reward_video_bonus() {
    // Uses up the one boost that a paid video grants. The mark is a flag, not a count: two videos
    // earned before a press still give a single boost.
    if (!std::exchange(video_bonus_ready, false)) {
        return;
    }
    (void)set_button_usable(engine(), kVideoBonusButton, false);
    one_hour = engine().utc_now();
    // Counts on top of the one added when the video was earned, so a video whose boost is also
    // started moves the week's count from 4 to 6.
    Data::player.ads_this_week += 1;
    (void)set_text(engine(), "rankings_info_text", "");
    Data::player.video_active = 1;
    if (NetworkingManager* manager = network()) {
        manager->video_watched();
    }
}

// Ends the state that reward_video_bonus began; the start time in one_hour is left as it was.
void MainMenu::video_finished() {
    Data::player.video_active = 0;
}

void MainMenu::showVideoAdOptions() {
    (void)set_panel_shown(engine(), "Canvas_VideoAdAvailableVideoAds", true);
    (void)set_button_usable(engine(), "Button_VideoAdAvailableVideoAds", true);
}

void MainMenu::showAdInterrupted() {
    // Stays set after closeAdInterrupted, which only hides the panel.
    Data::player.focus_lost_during_advert = true;
    (void)set_panel_shown(engine(), "Canvas_audio_disturbed", true);
}

void MainMenu::closeAdInterrupted() {
    (void)set_panel_shown(engine(), "Canvas_audio_disturbed", false);
}

// Only logs the change. The cooldown needs no handling here because it is worked out from the
// stored stamp.
void MainMenu::on_application_pause(bool paused) {
    GameLog::LogMessage(paused ? "hasFocus: PAUSED" : "hasFocus: PLAYING");
}

}  // namespace game
