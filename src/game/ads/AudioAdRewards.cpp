// The audio advert callbacks and rewards: each network's events, one payment per started advert
// by the pay table, the report to the game server, and the availability blink and the controls.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "game/ads/AdvertScreen.h"
#include "game/ads/AndroidNativeVolumeService.h"
#include "game/ads/AudioAdHandler.h"
#include "game/ads/AudioAdRules.h"
#include "game/ads/GuardedCall.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/text/DateTimeFormat.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using audio_ads::guarded;
using platform::ads::RectAudioStatus;
using platform::ads::SceneAudioCancel;

constexpr std::string_view kUnmutePrompt = "UnmutePrompt";

// How each network's advert is paid, in the order of AudioAdHandler's networks (RectAudio,
// IconAudio, SceneAudio): its id (the window's entry and the report's company), its own counter,
// whether it counts as an audio-only advert, and how long the reward and the report wait.
struct PayRow {
    std::string_view id;
    std::int32_t Player::*counter;
    bool audio_only;
    double report_delay;
};
constexpr std::array<PayRow, 3> kPayTable = {{
    {AudioAdHandler::kRectAudioId, &Player::rectaudio, false, 0},
    {AudioAdHandler::kIconAudioId, &Player::iconaudio, true, AudioAdHandler::kIconAudioReportDelay},
    {AudioAdHandler::kSceneAudioId, &Player::sceneaudio, false, 0},
}};

}  // namespace

// --- callbacks and rewards --------------------------------------------------------------------

bool AudioAdHandler::take_reward(Network network, std::string_view id) {
    // The window still records the network (it is what the log and the window's reset see), but
    // payment follows the started advert alone.
    if (std::find(playas_audio_ad_awarded.begin(), playas_audio_ad_awarded.end(), id) ==
        playas_audio_ad_awarded.end()) {
        playas_audio_ad_awarded.emplace_back(id);
    }
    return std::exchange(unpaid_play_[network], false);
}

platform::Routine AudioAdHandler::pay(Network network) {
    const PayRow& row = kPayTable.at(network);
    if (!take_reward(network, row.id)) {
        co_return;
    }
    Player& player = Data::player;
    player.audio += 1;
    if (row.audio_only) {
        player.audio_only += 1;
    }
    player.*row.counter += 1;
    player.ads_this_week += 1;
    stamp_last_audio();
    postpone_update_request();
    // A wait of none resumes at once. The handler survives scene loads, so a wait and the report
    // outlive the main screen.
    co_await platform::WaitForSeconds{row.report_delay};
    visualise_gem();
    player.audio_active = false;
    report(row.id);
}

void AudioAdHandler::postpone_update_request() {
    if (AdvertScreen* menu = screen()) {
        menu->postpone_update_request();
    }
}

void AudioAdHandler::report(std::string_view ad_company) {
    if (!session_live()) {
        // An advert that ends after its screen has gone: the game server has logged the account
        // out and would drop the report, so it waits for the account's next snapshot.
        held_reports_.push_back(
            {library != nullptr ? library->email() : std::string{}, std::string(ad_company)});
        return;
    }
    guarded("ERROR ", [&] {
        if (NetworkingManager* manager = NetworkingManager::Instance(engine())) {
            manager->advert_completed(std::string(ad_company), 1);
        }
    });
}

void AudioAdHandler::OnAdPlaybackStatusChanged(int /*sequence*/, RectAudioStatus status) {
    Player& player = Data::player;
    switch (status) {
        case RectAudioStatus::RequestFailed:
            if (rect_playing_) {
                // A request refused while an advert plays says nothing about the playing one,
                // which is still paid when it finishes.
                GameLog::LogMessage("RectAudio request refused while an advert plays");
                break;
            }
            [[fallthrough]];
        case RectAudioStatus::PlaybackFailed:
        case RectAudioStatus::Skipped:
        case RectAudioStatus::Stopped:
        case RectAudioStatus::Cancelled:
            advert_timer = game_clock() + advert_increment_timer;
            player.audio_active = false;
            rect_playing_ = false;
            unpaid_play_[Rect] = false;
            RestartAudioCooldownLoop();
            break;
        case RectAudioStatus::Started:
            rect_playing_ = true;
            player.audio_active = true;
            player.focus_lost_during_advert = false;
            advert_timer = game_clock() + 3 * advert_increment_timer;
            break;
        case RectAudioStatus::Finished:
            rect_playing_ = false;
            start_routine(pay(Rect));
            player.audio_active = false;
            stamp_last_audio();
            RestartAudioCooldownLoop();
            break;
        case RectAudioStatus::Paused:
        case RectAudioStatus::Resumed:
            break;
    }
}

void AudioAdHandler::OnAdFailed(const std::string& adUnitId, const std::string& reason) {
    GameLog::LogMessage("RectAudio failed " + adUnitId + ": " + reason);
    Data::player.audio_active = false;
    advert_timer = game_clock() + advert_increment_timer;
    RestartAudioCooldownLoop();
}

void AudioAdHandler::OnAdPaid(const platform::ads::PaidAdvert& advert) {
    GameLog::LogMessage("RectAudio eCPM " + platform::text::format_general(advert.ecpm));
}

void AudioAdHandler::OnInitializationSucceed() {
    icon_init_handlers_.release_all();
}

void AudioAdHandler::OnInitializationFailed(int code, const std::string& message) {
    GameLog::LogMessage("IconAudio initialisation failed " + std::to_string(code) + ": " + message);
    iconaudio_failed_ = true;
    Data::player.iconaudio = kShutOff;
}

void AudioAdHandler::AdOnReward(float /*amount*/) {
    iconaudio_available = false;
    start_routine(delayVisualGemForIconAudio());
}

platform::Routine AudioAdHandler::delayVisualGemForIconAudio() {
    co_await pay(Icon);
    // After the wait when the advert paid: the global cooldown runs from the reward's end.
    stamp_last_audio();
    RestartAudioCooldownLoop();
}

void AudioAdHandler::OnAudioAdReadyToPlay(const platform::ads::SceneAudioInfo& /*info*/) {
    sceneaudio_available = true;
}

void AudioAdHandler::OnPlayAudioAd(const platform::ads::SceneAudioInfo& info) {
    GameLog::LogMessage("SceneAudio playing " + info.advert_id);
}

void AudioAdHandler::OnAudioAdIncompletePlaythrough(const platform::ads::SceneAudioInfo& /*info*/) {
    RestartAudioCooldownLoop();
}

void AudioAdHandler::OnCancelAudioAd(const platform::ads::SceneAudioInfo& /*info*/,
                                     SceneAudioCancel reason) {
    advert_timer = game_clock() + advert_increment_timer;
    unpaid_play_[Scene] = false;
    RestartAudioCooldownLoop();
    if (reason == SceneAudioCancel::VolumeTooLow) {
        // The player is asked to raise a quiet volume; the prompt's button does it.
        AndroidNativeVolumeService volume(engine());
        if (volume.GetSystemVolume() < 1.0f / 3.0f) {
            if (platform::GameObject* prompt = engine().find(kUnmutePrompt)) {
                prompt->set_active(true);
            }
        }
    }
}

void AudioAdHandler::OnFinishAudioAd(const platform::ads::SceneAudioInfo& /*info*/, bool complete) {
    Player& player = Data::player;
    stamp_last_audio();
    if (complete) {
        start_routine(pay(Scene));
    }
    unpaid_play_[Scene] = false;
    player.audio_active = false;
    stamp_last_audio();
    RestartAudioCooldownLoop();
}

void AudioAdHandler::visualise_gem() {
    Player& player = Data::player;
    const auto reward = audio_ads::audio_reward(player.audio, player.p28);
    player.u18 += reward.boost;
    // What follows is only shown: without the main screen the credit above stands alone.
    if (AdvertScreen* menu = screen()) {
        menu->show_reward(reward.label);
    }
}

// --- the availability blink and the controls --------------------------------------------------

void AudioAdHandler::colour_availability_buttons(std::string_view colour) {
    if (library == nullptr) {
        return;
    }
    // The blink runs on every screen; a button that is not there is passed over without a word.
    const platform::Color c = library->colors.at(colour);
    for (const char* name : {"Button_AudioAdAvailable", "Button_AudioAdAvailableBattle"}) {
        platform::GameObject* button = engine().find(name);
        if (auto* image = button == nullptr ? nullptr : button->get_component<platform::Image>()) {
            image->color = c;
        }
    }
}

void AudioAdHandler::update() {
    const float clock = static_cast<float>(time().time());
    if (clock < flashTime) {
        return;
    }
    if (flashValue == 1) {
        flashValue = 0;
        flashTime = clock + 5;
        colour_availability_buttons("white");
    } else {
        flashValue = 1;
        flashTime = clock + 0.25f;
        colour_availability_buttons("half");
    }
}

void AudioAdHandler::showAudioAdAvailable() {
    (void)set_button_usable(engine(), "Button_AudioAdAvailable", true);
    (void)set_panel_shown(engine(), "Canvas_AudioAdAvailable", true);
}

void AudioAdHandler::showAudioAdOptions() {
    playRectAudioAd();
}

void AudioAdHandler::closeAudioAdOptions() {
    (void)set_button_usable(engine(), "Button_Rect_Audio_Play", false);
    (void)set_panel_shown(engine(), "Canvas_RectAudio", false);
}

void AudioAdHandler::hideAudioAds() {
    (void)set_button_usable(engine(), "Button_AudioAdAvailable", false);
    for (const char* canvas :
         {"Canvas_AudioAdAvailable", "Canvas_AudioAdNotAvailable", "Canvas_RectAudio"}) {
        (void)set_panel_shown(engine(), canvas, false);
    }
    closeAudioAdOptions();
}

void AudioAdHandler::close_no_advert_text() {
    (void)set_panel_shown(engine(), "Canvas_AudioAdNotAvailableText", false);
    (void)set_panel_shown(engine(), "Canvas_AudioAdNotAvailableTextBattle", false);
}

void AudioAdHandler::increase_volume() {
    AndroidNativeVolumeService volume(engine());
    volume.SetSystemVolume();
    if (platform::GameObject* prompt = engine().find(kUnmutePrompt)) {
        prompt->set_active(false);
    }
}

}  // namespace game
