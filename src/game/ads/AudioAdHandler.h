#pragma once

// The audio advert controller: one behaviour on the scene object "RectAudioPlugin", whose object
// survives scene loads. Once the main screen's first snapshot has arrived it drives three audio
// networks (RectAudio, IconAudio, SceneAudio) in a fixed rotation under a global cooldown that
// grows with the adverts heard today, backs each network's load attempts off, pays each started
// advert once, reports it to the game server and shows the reward.
//
// The handler outlives the main screen: it never keeps pointers to the screen's objects but looks
// them up when it uses them, and a reward that finds no main screen still counts and reports; only
// what would be shown is skipped.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AudioNetworks.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"
#include "platform/time/UtcTime.h"

namespace platform {
class BehaviourRegistry;
namespace ads {
class AdvertNetworks;
}
}  // namespace platform

namespace game {

class Library;
class AdvertScreen;

class AudioAdHandler final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "AudioAdHandler";
    static constexpr std::string_view kObjectName = "RectAudioPlugin";
    static constexpr std::string_view kRectAudioId = "rectaudio";
    static constexpr std::string_view kIconAudioId = "iconaudio";
    static constexpr std::string_view kSceneAudioId = "sceneaudio";
    // Network shut off: its player count stays above any limit.
    static constexpr std::int32_t kShutOff = 99999;
    static constexpr int kIconX = 0;
    static constexpr int kIconY = 80;
    static constexpr int kIconSize = 160;
    static constexpr double kIconAudioReportDelay = 20;

    AudioAdHandler();
    ~AudioAdHandler() override;
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

    // The one live handler of the engine, or null.
    [[nodiscard]] static AudioAdHandler* instance(const platform::Engine& engine);

    void awake() override;  // creation
    void start() override;
    void fixed_update() override;
    void update() override;
    void on_application_pause(bool paused) override;

    void initialiseAudioAds();
    [[nodiscard]] bool CanAttemptPlayAudio();
    void RestartAudioCooldownLoop();
    void tryRectAudio();
    void tryIconAudio();
    void try_sceneaudio();
    void playRectAudioAd();
    void playIconAudioAd();
    void play_sceneaudio_audio();
    void newLoadIconAudio();
    void visualise_gem();

    // Network callbacks.
    void OnAdPlaybackStatusChanged(int sequence, platform::ads::RectAudioStatus status);
    void OnAdFailed(const std::string& adUnitId, const std::string& reason);
    void OnAdPaid(const platform::ads::PaidAdvert& advert);
    void OnInitializationSucceed();
    void OnInitializationFailed(int code, const std::string& message);
    void AdOnReward(float amount);
    void OnAudioAdReadyToPlay(const platform::ads::SceneAudioInfo& info);
    void OnPlayAudioAd(const platform::ads::SceneAudioInfo& info);
    void OnAudioAdIncompletePlaythrough(const platform::ads::SceneAudioInfo& info);
    void OnCancelAudioAd(const platform::ads::SceneAudioInfo& info,
                         platform::ads::SceneAudioCancel reason);
    void OnFinishAudioAd(const platform::ads::SceneAudioInfo& info, bool complete);

    // Handlers bound to scene controls.
    void showAudioAdAvailable();  // the "Adverts" button: opens "Canvas_AudioAdAvailable"
    void showAudioAdOptions();
    void closeAudioAdOptions();
    void hideAudioAds();
    void close_no_advert_text();
    void increase_volume();

    // --- per-instance state
    std::vector<std::string> playas_audio_ad_awarded;
    platform::UtcTime ten_seconds;
    Library* library = nullptr;
    bool iconAudioCallbacksSubscribed = false;

    // --- the rotation's state (one handler lives for the whole process)
    bool advert_timer_set = false;
    float advert_timer = 0;
    float advert_increment_timer = 30;
    std::int32_t advert_rotate = 1;
    std::int32_t advert_failsafe = 0;
    bool sceneaudio_available = false;
    bool iconaudio_available = false;
    float flashTime = 0;
    std::int32_t flashValue = 0;

    // Whether the load loop runs (diagnostics and tests).
    [[nodiscard]] bool load_loop_running() const;

  private:
    enum Network : std::size_t { Rect = 0, Icon = 1, Scene = 2 };

    void register_operations();
    [[nodiscard]] platform::ads::AdvertNetworks* networks() const;
    [[nodiscard]] platform::ads::RectAudio* rect_audio() const;
    [[nodiscard]] platform::ads::IconAudio* icon_audio() const;
    [[nodiscard]] platform::ads::SceneAudio* scene_audio() const;
    [[nodiscard]] AdvertScreen* screen() const;  // the main screen, or null
    [[nodiscard]] float game_clock() const;
    [[nodiscard]] const std::string& rect_ad_unit() const;
    [[nodiscard]] const std::string& icon_placement() const;
    [[nodiscard]] bool privacy_flagged() const;

    // Whether the screen that initialised the rotation is still there; once it has gone the
    // rotation and the load loop stop until the next initialisation.
    bool session_live();
    void send_held_reports();
    void initialise_rect_audio();
    void initialise_icon_audio();
    void initialise_scene_audio();
    void rotate();
    // Notes the window entry; true when the network has a started advert not yet paid.
    bool take_reward(Network network, std::string_view id);
    void mark_started(Network network) { unpaid_play_[network] = true; }
    // Pays the network's started advert once: the counts, the stamp, the postponed update, then
    // (after the network's report delay) the reward shown and the report sent.
    platform::Routine pay(Network network);
    void stamp_last_audio();
    void postpone_update_request();
    void report(std::string_view ad_company);
    void colour_availability_buttons(std::string_view colour);

    platform::Routine AudioCooldownLoop();
    platform::Routine delayVisualGemForIconAudio();

    std::optional<platform::RoutineHandle> load_loop_;
    // An advert was started on the network and has not been paid yet: each started advert pays
    // once, however often or late its network reports the end.
    std::array<bool, 3> unpaid_play_{};
    // Network callbacks are connected once for the life of the handler, however often the
    // initialisation runs again; the engine takes them back when the handler goes.
    bool rect_handlers_connected_ = false;
    bool scene_handlers_connected_ = false;
    platform::Subscriptions icon_init_handlers_;
    bool icon_init_attached_ = false;
    bool iconaudio_failed_ = false;  // IconAudio stays off until the process ends
    bool rect_playing_ = false;      // RectAudio reported a start and no end yet
    // The main screen whose first snapshot initialised the rotation (0: none to follow).
    platform::Behaviour::Id session_screen_ = 0;
    bool session_open_ = false;  // initialised for a screen that has not gone yet
    // Reports of adverts that ended while no screen was live, sent with the same account's next
    // snapshot.
    struct HeldReport {
        std::string email;
        std::string ad_company;
    };
    std::vector<HeldReport> held_reports_;
};

// Makes the advert behaviours known to layouts by their type names.
void register_advert_behaviours(platform::BehaviourRegistry& registry);

}  // namespace game
