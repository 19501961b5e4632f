#include "game/ads/AudioAdHandler.h"

#include <algorithm>
#include <utility>

#include "game/ads/AdvertScreen.h"
#include "game/ads/AndroidNativeVolumeService.h"
#include "game/ads/AudioAdRules.h"
#include "game/models/Data.h"
#include "game/models/ElapsedTime.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screens/SceneObjects.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/settings/Settings.h"
#include "platform/text/DateTimeFormat.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using platform::ads::RectAudioStatus;
using platform::ads::SceneAudioCancel;

constexpr std::string_view kUnmutePrompt = "UnmutePrompt";
const std::string kDefaultAdUnit = "rewarded_300x250";
const std::string kDefaultPlacement = "000000000";

// Every call into a network is guarded: a failure is written to the game log and the handler
// carries on. This is the one place that swallows them.
template <class F>
void guarded(std::string_view prefix, F&& call) {
    try {
        call();
    } catch (const std::exception& failure) {
        if (!prefix.empty()) {
            GameLog::LogMessage(std::string(prefix) + failure.what());
        }
    }
}

std::string one_decimal(double value) {
    return platform::text::format_fixed(value, 1);
}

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

void register_advert_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<AudioAdHandler>(std::string{AudioAdHandler::kTypeName});
}

AudioAdHandler::AudioAdHandler() : ten_seconds(kZeroInstant) {
    register_operations();
}

AudioAdHandler::~AudioAdHandler() = default;

void AudioAdHandler::register_operations() {
    const std::pair<const char*, void (AudioAdHandler::*)()> operations[] = {
        {"initialiseAudioAds", &AudioAdHandler::initialiseAudioAds},
        {"RestartAudioCooldownLoop", &AudioAdHandler::RestartAudioCooldownLoop},
        {"tryRectAudio", &AudioAdHandler::tryRectAudio},
        {"tryIconAudio", &AudioAdHandler::tryIconAudio},
        {"try_sceneaudio", &AudioAdHandler::try_sceneaudio},
        {"playRectAudioAd", &AudioAdHandler::playRectAudioAd},
        {"playIconAudioAd", &AudioAdHandler::playIconAudioAd},
        {"play_sceneaudio_audio", &AudioAdHandler::play_sceneaudio_audio},
        {"newLoadIconAudio", &AudioAdHandler::newLoadIconAudio},
        {"visualise_gem", &AudioAdHandler::visualise_gem},
        {"showAudioAdAvailable", &AudioAdHandler::showAudioAdAvailable},
        {"showAudioAdOptions", &AudioAdHandler::showAudioAdOptions},
        {"closeAudioAdOptions", &AudioAdHandler::closeAudioAdOptions},
        {"hideAudioAds", &AudioAdHandler::hideAudioAds},
        {"close_no_advert_text", &AudioAdHandler::close_no_advert_text},
        {"increase_volume", &AudioAdHandler::increase_volume},
    };
    for (const auto& [name, operation] : operations) {
        add_operation(name, [this, op = operation] { (this->*op)(); });
    }
}

AudioAdHandler* AudioAdHandler::instance(const platform::Engine& engine) {
    return engine.find_behaviour_as<AudioAdHandler>();
}

// --- what the handler reaches -----------------------------------------------------------------

platform::ads::AdvertNetworks* AudioAdHandler::networks() const {
    return engine().services().adverts;
}
platform::ads::RectAudio* AudioAdHandler::rect_audio() const {
    auto* n = networks();
    return n == nullptr ? nullptr : n->rect_audio();
}
platform::ads::IconAudio* AudioAdHandler::icon_audio() const {
    auto* n = networks();
    return n == nullptr ? nullptr : n->icon_audio();
}
platform::ads::SceneAudio* AudioAdHandler::scene_audio() const {
    auto* n = networks();
    return n == nullptr ? nullptr : n->scene_audio();
}

AdvertScreen* AudioAdHandler::screen() const {
    return engine().find_behaviour_as<AdvertScreen>();
}

float AudioAdHandler::game_clock() const {
    return static_cast<float>(time().time());
}

const std::string& AudioAdHandler::rect_ad_unit() const {
    const auto* settings = engine().services().settings;
    return settings == nullptr ? kDefaultAdUnit : settings->adverts.rectaudio_ad_unit;
}

const std::string& AudioAdHandler::icon_placement() const {
    const auto* settings = engine().services().settings;
    return settings == nullptr ? kDefaultPlacement : settings->adverts.iconaudio_placement_id;
}

bool AudioAdHandler::privacy_flagged() const {
    return Data::vpn != 0 || Data::proxy != 0 || Data::tor != 0 || Data::relay != 0;
}

// --- lifecycle --------------------------------------------------------------------------------

void AudioAdHandler::awake() {
    if (instance(engine()) != this) {
        // A handler is already live (the main screen was loaded again): this one goes.
        engine().destroy(game_object());
        return;
    }
    engine().dont_destroy_on_load(game_object());
}

void AudioAdHandler::start() {
    library = Library::instance(engine());
    Data::player.audio_active = false;
}

void AudioAdHandler::on_application_pause(bool paused) {
    if (auto* icon = icon_audio()) {
        guarded("", [&] { icon->on_application_pause(paused); });
    }
}

// --- initialisation ---------------------------------------------------------------------------

bool AudioAdHandler::session_live() {
    if (!session_open_) {
        return false;
    }
    if (session_screen_ == 0 || engine().behaviour_by_id(session_screen_) != nullptr) {
        return true;
    }
    // The main screen whose snapshot started the rotation has gone (the game server logged the
    // account out, or refused it): nothing reads the player's counts again until the next
    // screen's first snapshot initialises anew.
    session_open_ = false;
    session_screen_ = 0;
    advert_timer_set = false;
    if (load_loop_) {
        stop_routine(*load_loop_);
        load_loop_.reset();
    }
    GameLog::LogMessage("audio adverts wait for the next snapshot");
    return false;
}

void AudioAdHandler::send_held_reports() {
    const std::string email = library != nullptr ? library->email() : std::string{};
    for (const HeldReport& held : std::exchange(held_reports_, {})) {
        if (held.email == email) {
            report(held.ad_company);
        } else {
            GameLog::LogMessage("an advert report of another account was dropped: " +
                                held.ad_company);
        }
    }
}

void AudioAdHandler::initialiseAudioAds() {
    if (auto* menu = dynamic_cast<platform::Behaviour*>(screen())) {
        session_screen_ = menu->id();
    }
    session_open_ = true;
    send_held_reports();
    initialise_rect_audio();
    initialise_icon_audio();
    initialise_scene_audio();
    advert_timer_set = true;
    RestartAudioCooldownLoop();
}

void AudioAdHandler::initialise_rect_audio() {
    if (privacy_flagged()) {
        Data::player.rectaudio = kShutOff;
        return;
    }
    auto* rect = rect_audio();
    if (rect == nullptr) {
        return;
    }
    guarded("", [&] {
        if (!rect_handlers_connected_) {
            rect_handlers_connected_ = true;
            auto& owner = subscriptions();
            rect->on_status_changed(owner, [this](int sequence, RectAudioStatus status) {
                OnAdPlaybackStatusChanged(sequence, status);
            });
            rect->on_failed(owner, [this](const std::string& unit, const std::string& reason) {
                OnAdFailed(unit, reason);
            });
            rect->on_paid(owner, [this](const platform::ads::PaidAdvert& a) { OnAdPaid(a); });
        }
        rect->set_custom_user("Custom", std::to_string(Data::player.Id));
    });
}

void AudioAdHandler::initialise_icon_audio() {
    // A network whose initialisation failed stays off, whatever later snapshots say.
    if (privacy_flagged() || iconaudio_failed_) {
        Data::player.iconaudio = kShutOff;
        return;
    }
    auto* icon = icon_audio();
    if (icon == nullptr) {
        return;
    }
    guarded("", [&] {
        if (!icon_init_attached_) {
            icon_init_attached_ = true;
            icon->on_initialisation_succeeded(icon_init_handlers_,
                                              [this] { OnInitializationSucceed(); });
            icon->on_initialisation_failed(icon_init_handlers_,
                                           [this](int code, const std::string& message) {
                                               OnInitializationFailed(code, message);
                                           });
            // Taken back on success, and with the handler in any case.
            subscriptions().keep(
                platform::Subscription([this] { icon_init_handlers_.release_all(); }));
        }
        const auto* settings = engine().services().settings;
        icon->initialise(settings == nullptr ? std::string{} : settings->adverts.iconaudio_app_key);
        icon->set_publisher_user_id(std::to_string(Data::player.Id));
        GameLog::LogMessage("IconAudio initialised for player " + std::to_string(Data::player.Id));
    });
}

void AudioAdHandler::initialise_scene_audio() {
    if (privacy_flagged()) {
        Data::player.sceneaudio = kShutOff;
        return;
    }
    auto* scene = scene_audio();
    if (scene == nullptr) {
        GameLog::LogMessage("Error SceneAudio is not present");
        return;
    }
    guarded("Error ", [&] {
        scene->initialise();
        scene->allow_consent_dialog(true);
        if (!scene_handlers_connected_) {
            scene_handlers_connected_ = true;
            using Info = platform::ads::SceneAudioInfo;
            auto& owner = subscriptions();
            scene->on_cancel(owner,
                             [this](const Info& i, SceneAudioCancel r) { OnCancelAudioAd(i, r); });
            scene->on_ready_to_play(owner, [this](const Info& i) { OnAudioAdReadyToPlay(i); });
            scene->on_play(owner, [this](const Info& i) { OnPlayAudioAd(i); });
            scene->on_incomplete_playthrough(
                owner, [this](const Info& i) { OnAudioAdIncompletePlaythrough(i); });
            scene->on_finish(
                owner, [this](const Info& i, bool complete) { OnFinishAudioAd(i, complete); });
        }
    });
}

// --- the rotation -----------------------------------------------------------------------------

void AudioAdHandler::fixed_update() {
    const platform::UtcTime now = engine().utc_now();
    if (audio_ads::window_expired(now, ten_seconds)) {
        ten_seconds = now;
        playas_audio_ad_awarded.clear();
    }
    const float clock = game_clock();
    if (!advert_timer_set || !session_live() || clock < advert_timer) {
        return;
    }
    advert_timer = clock + advert_increment_timer;
    if (Data::player.audio_active) {
        advert_failsafe += 1;
    } else {
        advert_failsafe = 0;
        if (!CanAttemptPlayAudio()) {
            return;
        }
        rotate();
    }
    if (advert_failsafe > 9) {
        advert_failsafe = 0;
        Data::player.audio_active = false;
    }
}

void AudioAdHandler::rotate() {
    Player& player = Data::player;
    const platform::UtcTime now = engine().utc_now();
    switch (advert_rotate) {
        case 1:
            advert_rotate = 2;
            if (player.iconaudio < Data::iconaudio) {
                tryIconAudio();
            } else {
                advert_timer = game_clock();
            }
            break;
        case 2: {
            advert_rotate = 3;
            const double elapsed = audio_ads::total_seconds(now, player.rectaudio_time);
            const double required = audio_ads::GetAudioCooldownSeconds(player.rectaudio_tries);
            if (elapsed >= required) {
                if (player.rectaudio < Data::rectaudio) {
                    player.rectaudio_time = now;
                    player.rectaudio_tries += 1;
                    tryRectAudio();
                } else {
                    advert_timer = game_clock();
                }
            }
            break;
        }
        case 3:
            advert_rotate = 1;
            if (player.sceneaudio < Data::sceneaudio) {
                try_sceneaudio();
            } else {
                advert_timer = game_clock();
            }
            break;
        default:
            break;
    }
}

bool AudioAdHandler::CanAttemptPlayAudio() {
    const Player& player = Data::player;
    const auto cooldown =
        audio_ads::global_cooldown(player.audio, player.last_audio_timestamp, engine().utc_now());
    if (!cooldown) {
        GameLog::LogMessage("ERROR last_audio_timestamp is not a date-time: " +
                            player.last_audio_timestamp);
        return false;
    }
    if (!player.last_audio_timestamp.empty()) {
        GameLog::LogMessage("GLOBAL PLAY CD audio=" + std::to_string(player.audio) +
                            " elapsed=" + one_decimal(cooldown->elapsed) +
                            " required=" + platform::text::format_general(cooldown->required) +
                            " canPlay=" + (cooldown->can_play ? "True" : "False") +
                            " rotate=" + std::to_string(advert_rotate));
    }
    return cooldown->can_play;
}

// --- attempts and plays -----------------------------------------------------------------------

void AudioAdHandler::tryRectAudio() {
    RestartAudioCooldownLoop();
    if (Data::player.rectaudio >= Data::rectaudio) {
        return;
    }
    auto* rect = rect_audio();
    if (rect == nullptr) {
        return;
    }
    guarded("", [&] {
        if (rect->is_advert_available(rect_ad_unit())) {
            playRectAudioAd();
        } else {
            for (const char* canvas :
                 {"Canvas_RectAudio", "Canvas_AudioAdAvailable", "Canvas_AudioAdNotAvailable"}) {
                (void)set_panel_shown(engine(), canvas, false);
            }
        }
    });
}

void AudioAdHandler::tryIconAudio() {
    RestartAudioCooldownLoop();
    auto* icon = icon_audio();
    if (icon == nullptr || !icon->is_advert_available(icon_placement())) {
        return;
    }
    if (Data::player.iconaudio < Data::iconaudio) {
        playIconAudioAd();
    }
}

void AudioAdHandler::try_sceneaudio() {
    RestartAudioCooldownLoop();
    guarded("ERROR ", [&] {
        if (sceneaudio_available) {
            play_sceneaudio_audio();
        }
    });
}

void AudioAdHandler::stamp_last_audio() {
    Data::player.last_audio_timestamp = platform::text::format_round_trip(engine().utc_now());
}

void AudioAdHandler::playRectAudioAd() {
    stamp_last_audio();
    Data::player.focus_lost_during_advert = false;
    guarded("ERROR ", [&] {
        advert_timer = game_clock() + 3 * advert_increment_timer;
        if (auto* rect = rect_audio()) {
            mark_started(Rect);
            rect->play(rect_ad_unit());
        }
    });
}

void AudioAdHandler::playIconAudioAd() {
    stamp_last_audio();
    Data::player.focus_lost_during_advert = false;
    guarded("*** ERROR ", [&] {
        auto* icon = icon_audio();
        if (icon == nullptr) {
            return;
        }
        Data::player.audio_active = true;
        mark_started(Icon);
        icon->show(icon_placement());
        advert_timer = game_clock() + 3 * advert_increment_timer;
    });
}

void AudioAdHandler::play_sceneaudio_audio() {
    stamp_last_audio();
    Data::player.focus_lost_during_advert = false;
    guarded("ERROR ", [&] {
        if (NetworkingManager* manager = NetworkingManager::Instance(engine())) {
            if (!manager->IsConnected()) {
                (void)manager->Connect();
            }
        }
        Data::player.audio_active = true;
        sceneaudio_available = false;
        advert_timer = game_clock() + 3 * advert_increment_timer;
        if (auto* scene = scene_audio()) {
            mark_started(Scene);
            scene->start_rewarded([](bool complete) {
                GameLog::LogMessage(std::string("SceneAudio advert complete: ") +
                                    (complete ? "true" : "false"));
            });
        }
    });
}

// --- the load loop ----------------------------------------------------------------------------

bool AudioAdHandler::load_loop_running() const {
    return load_loop_ && engine().routines().is_running(*load_loop_);
}

void AudioAdHandler::RestartAudioCooldownLoop() {
    if (load_loop_) {
        stop_routine(*load_loop_);
        load_loop_.reset();
    }
    // An advert that ends after its screen has gone starts no loop: the loop reads the player's
    // counts, which wait for the next snapshot.
    if (advert_timer_set && session_live()) {
        load_loop_ = start_routine(AudioCooldownLoop());
    }
}

platform::Routine AudioAdHandler::AudioCooldownLoop() {
    for (;;) {
        Player& player = Data::player;
        const platform::UtcTime now = engine().utc_now();
        const double icon_elapsed = audio_ads::total_seconds(now, player.iconaudio_time);
        const double scene_elapsed = audio_ads::total_seconds(now, player.sceneaudio_time);
        const double icon_required = audio_ads::GetAudioCooldownSeconds(player.iconaudio_tries);
        const double scene_required = audio_ads::GetAudioCooldownSeconds(player.sceneaudio_tries);
        GameLog::LogMessage("audio tries rectaudio=" + std::to_string(player.rectaudio_tries) +
                            " iconaudio=" + std::to_string(player.iconaudio_tries) +
                            " sceneaudio=" + std::to_string(player.sceneaudio_tries));
        if (icon_elapsed >= icon_required) {
            player.iconaudio_time = engine().utc_now();
            player.iconaudio_tries += 1;
            newLoadIconAudio();
        }
        if (scene_elapsed >= scene_required && !sceneaudio_available) {
            player.sceneaudio_time = engine().utc_now();
            player.sceneaudio_tries += 1;
            if (auto* scene = scene_audio()) {
                guarded("ERROR ", [&] { scene->preload_rewarded(); });
            }
        }
        co_await platform::WaitForSeconds{1};
    }
}

void AudioAdHandler::newLoadIconAudio() {
    auto* icon = icon_audio();
    if (icon == nullptr) {
        return;
    }
    guarded("*** ERROR ", [&] {
        const std::string& placement = icon_placement();
        if (!icon->is_initialised() || icon->is_advert_available(placement)) {
            return;
        }
        icon->create_rewarded_audio_icon(placement);
        icon->set_icon_position(placement, platform::ads::IconPlacement::Corner::TopLeft, kIconX,
                                kIconY);
        icon->set_icon_size(placement, kIconSize);
        icon->track_rewarded_offer(placement);
        if (!iconAudioCallbacksSubscribed) {
            (void)icon->on_reward(subscriptions(), placement,
                                  [this](float amount) { AdOnReward(amount); });
            iconAudioCallbacksSubscribed = true;
        }
    });
}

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
