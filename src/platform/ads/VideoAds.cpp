/*
 * Simulates a network with one rewarded video unit and one banner unit on top of the shared advert
 * slot. Requests check the ad unit and their state, and report through signals fired from tick(),
 * either as posted callbacks or from the slot's events. A rewarded show lasts from show_rewarded()
 * until showing_ is cleared, which can be well after the play itself has ended, because the
 * picture stays up after a finished video.
 */
#include "platform/ads/VideoAds.h"

namespace platform::ads {

VideoAds::VideoAds(const SimulationSettings& settings, AdvertPresenter* presenter,
                   std::string video_unit, std::string banner_unit)
    : SimulatedNetwork(settings, presenter, AdvertKind::Video),
      video_unit_(std::move(video_unit)),
      banner_unit_(std::move(banner_unit)) {}

void VideoAds::initialise(const std::string& /*publisher_id*/, const std::string& /*app_id*/) {
    // An unavailable service leaves initialised_ false and runs no callback, so the caller hears
    // nothing at all.
    post([this] {
        if (!settings().available) {
            return;
        }
        initialised_ = true;
        if (initialised_callback_) {
            initialised_callback_();
        }
    });
}

void VideoAds::load_banner(const std::string& ad_unit, BannerPosition /*position*/) {
    post([this, ad_unit] {
        // The state is tested on delivery, not on request. With initialise() and load_banner()
        // called in the same frame, the first queued callback sets initialised_ before this one
        // reads it, so the banner loads.
        if (initialised_ && ad_unit == banner_unit_ && settings().available) {
            banner_loaded_flag_ = true;
            banner_loaded_.emit(VideoAdArgs{ad_unit});
        } else {
            banner_failed_.emit(VideoAdArgs{ad_unit});
        }
    });
}

void VideoAds::show_banner(const std::string& ad_unit) {
    if (banner_loaded_flag_ && ad_unit == banner_unit_) {
        banner_shown_ = true;
        if (presenter() != nullptr) {
            presenter()->banner(true);
        }
    }
}

void VideoAds::destroy_banner(const std::string& ad_unit) {
    if (ad_unit == banner_unit_) {
        banner_loaded_flag_ = false;
        banner_shown_ = false;
        if (presenter() != nullptr) {
            presenter()->banner(false);
        }
    }
}

void VideoAds::refresh_banner(const std::string& ad_unit) {
    if (ad_unit == banner_unit_ && banner_loaded_flag_) {
        post([this, ad_unit] { banner_loaded_.emit(VideoAdArgs{ad_unit}); });
    }
}

bool VideoAds::is_rewarded_ready(const std::string& ad_unit) const {
    return initialised_ && ad_unit == video_unit_ && slot().ready();
}

void VideoAds::load_rewarded(const std::string& ad_unit) {
    if (initialised_ && ad_unit == video_unit_ && slot().state() == AdvertSlot::State::Loading) {
        return;  // a load is under way: its loaded (or failed) event answers this request too
    }
    // The tests run left to right, so load() is only asked for the right unit after
    // initialisation. A refusal is posted, which keeps the failure event out of the caller's own
    // call.
    if (!initialised_ || ad_unit != video_unit_ || !load()) {
        post([this, ad_unit] { failed_to_load_.emit(VideoAdArgs{ad_unit}); });
    }
}

void VideoAds::on_loaded() {
    loaded_.emit(args());
}

void VideoAds::on_no_fill() {
    failed_to_load_.emit(args());
}

void VideoAds::show_rewarded(const std::string& ad_unit) {
    // begin_play() has to be the last test, because it starts the play and shows the picture; the
    // others must have ruled out a wrong unit or a running show by then.
    if (ad_unit != video_unit_ || showing_ || !begin_play()) {
        post([this, ad_unit] { failed_to_open_.emit(VideoAdArgs{ad_unit}); });
        return;
    }
    showing_ = true;
    earned_this_show_ = false;
    if (presenter() != nullptr) {
        presenter()->offer_close(kind(), [this] { close_rewarded(); });
    }
    post([this] { impression_.emit(args()); });
}

void VideoAds::on_tick() {
    if (showing_ && presenter() != nullptr) {
        presenter()->progress(kind(), slot().remaining(now()), earned_this_show_);
    }
}

void VideoAds::on_play_ended(Outcome outcome) {
    switch (outcome) {
        // showing_ stays true after a finished play, so on_tick() goes on reporting progress, now
        // with the reward earned, and close_rewarded() can still end the show.
        case Outcome::Finished:
            // The reward is due; the player still closes the player.
            earned_this_show_ = true;
            earned_.emit(VideoReward{video_unit_});
            break;
        case Outcome::Failed:
            showing_ = false;
            end_picture();
            failed_to_open_.emit(args());
            break;
        case Outcome::Skipped:
        case Outcome::CancelledLowVolume:
            showing_ = false;
            end_picture();
            closed_.emit(args());
            break;
    }
}

void VideoAds::close_rewarded() {
    if (!showing_) {
        return;
    }
    // showing_ is left set on this path: on_play_ended() clears it, removes the picture and emits
    // the closing event once a tick delivers the end of the play.
    if (slot().playing()) {
        // Closed before its end: the play stops without a reward.
        std::string why;
        (void)script("skip", why);
        return;
    }
    // Reached when the play is already over. Clearing showing_ at once makes a second press of the
    // close control do nothing, so closed_ is posted once for the show.
    showing_ = false;
    end_picture();
    post([this] { closed_.emit(args()); });
}

}  // namespace platform::ads
