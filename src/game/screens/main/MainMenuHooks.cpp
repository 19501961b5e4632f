// The advert side of the main screen: the operations of the rewarded video and the sponsored
// banner under the names the layout binds, what the advert controllers see of the screen
// (AdvertScreen), the advert summary and the end of the video boost.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "game/ads/SponsoredBanner.h"
#include "game/ads/VideoAdvert.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Saturate.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {

void MainMenu::register_video_operations() {
    static constexpr std::pair<const char*, void (VideoAdvert::*)()> operations[] = {
        {"LoadBanner", &VideoAdvert::LoadBanner},
        {"DestroyBanner", &VideoAdvert::DestroyBanner},
        {"RefreshBanner", &VideoAdvert::RefreshBanner},
        {"play_video_ad", &VideoAdvert::play_video_ad},
        {"showVideoAdOptions", &VideoAdvert::showVideoAdOptions},
        {"showAdInterrupted", &VideoAdvert::showAdInterrupted},
        {"closeAdInterrupted", &VideoAdvert::closeAdInterrupted},
        {"reward_video_bonus", &VideoAdvert::reward_video_bonus},
    };
    for (const auto& entry : operations) {
        add_operation(entry.first, [this, operation = entry.second] { ((*video_).*operation)(); });
    }
}

void MainMenu::register_banner_operations() {
    add_operation("click_banner", [this] { banner_->click_banner(); });
}

// --- what the advert controllers see -----------------------------------------------------------

void MainMenu::show_reward(std::string_view label) {
    ShowRewardParticle(label);
    upgrades_updated();
}

void MainMenu::postpone_update_request() {
    stamps_.fetch_update = engine().utc_now();
}

void MainMenu::show_video_ready(bool ready) {
    video_ad_ready_ = ready;
    if (AdLoadedStatus != nullptr) {
        AdLoadedStatus->set_active(ready);
    }
}

void MainMenu::start_video_boost(platform::UtcTime now) {
    stamps_.one_hour = now;
}

// --- the advert summary and the boost's end ----------------------------------------------------

// The advert summary: what is left of today's caps, and the count of adverts heard and watched.
void MainMenu::update_advert_display() {
    Player& player = Data::player;
    // The counts and caps come from the server: worked out without overflowing.
    player.video_available =
        std::max(0, saturate_int32(std::int64_t{Data::max_video} - player.video));
    player.total_advert_count = saturate_int32(std::int64_t{player.audio} + player.video);
    player.audio_available =
        std::max(0, saturate_int32(std::int64_t{Data::max_audio} - player.total_advert_count));
    // The text is optional in the layout.
    (void)set_text(engine(), "ListenAudioAdText",
                   "Audio Ads automatically play, each advert completed boosts your "
                   "production.\r\n\r\nYou have completed " +
                       std::to_string(player.total_advert_count) + " adverts today");
    // While a video boost runs the mine view says so, where its control stood.
    (void)set_panel_shown(engine(), "VideoBoost_running", player.video_active == 1);
}

void MainMenu::video_finished() {
    Data::player.video_active = 0;
}

void MainMenu::on_destroy() {
    video_->close_showing();
}

void MainMenu::on_application_pause(bool paused) {
    GameLog::LogMessage(paused ? "hasFocus: PAUSED" : "hasFocus: PLAYING");
}

}  // namespace game
