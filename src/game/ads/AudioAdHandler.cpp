// The audio advert controller: its operations, what it reaches, its lifecycle and the networks'
// initialisation. The rotation is AudioAdRotation.cpp, the callbacks and rewards
// AudioAdRewards.cpp.
#include "game/ads/AudioAdHandler.h"

#include <utility>

#include "game/ads/AdvertScreen.h"
#include "game/ads/GuardedCall.h"
#include "game/models/Data.h"
#include "game/models/ElapsedTime.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/settings/Settings.h"

namespace game {
namespace {

using audio_ads::guarded;
using platform::ads::RectAudioStatus;
using platform::ads::SceneAudioCancel;

const std::string kDefaultAdUnit = "rewarded_300x250";
const std::string kDefaultPlacement = "000000000";

}  // namespace

void register_advert_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<AudioAdHandler>(std::string{AudioAdHandler::kTypeName});
}

AudioAdHandler::AudioAdHandler() : ten_seconds(kZeroInstant) {
    register_operations();
}

AudioAdHandler::~AudioAdHandler() = default;

// Each operation is registered under its method's own name as a plain string, so renaming a method
// does not rename the operation; whoever starts it by name depends on the string.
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
        // The member pointer is copied into the lambda, because the table is a local that is gone
        // by the time the operation runs.
        add_operation(name, [this, op = operation] { (this->*op)(); });
    }
}

AudioAdHandler* AudioAdHandler::instance(const platform::Engine& engine) {
    return engine.find_behaviour_as<AudioAdHandler>();
}

// --- what the handler reaches -----------------------------------------------------------------

platform::ads::AdvertNetworks* AudioAdHandler::networks() const {
    // Null when the services carry no advert networks. The three accessors below pass that null
    // on, so a caller tests one pointer whether the whole set or just its own network is absent.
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
    // Narrowed to float to match advert_timer, which is compared with this clock and set from it.
    return static_cast<float>(time().time());
}

const std::string& AudioAdHandler::rect_ad_unit() const {
    const auto* settings = engine().services().settings;
    // The default is a string object at namespace scope, not a literal: a literal would become a
    // temporary here and the returned reference would dangle.
    return settings == nullptr ? kDefaultAdUnit : settings->adverts.rectaudio_ad_unit;
}

const std::string& AudioAdHandler::icon_placement() const {
    const auto* settings = engine().services().settings;
    return settings == nullptr ? kDefaultPlacement : settings->adverts.iconaudio_placement_id;
}

bool AudioAdHandler::privacy_flagged() const {
    // One non-zero flag is enough. Each network's initialisation asks this first and, when
    // flagged, sets that network's count to kShutOff, so that rotate(), which wants the count
    // below the limit, passes it over.
    return Data::vpn != 0 || Data::proxy != 0 || Data::tor != 0 || Data::relay != 0;
}

// --- lifecycle --------------------------------------------------------------------------------

void AudioAdHandler::awake() {
    if (instance(engine()) != this) {
        // A handler is already live (the main screen was loaded again): this one goes.
        engine().destroy(game_object());
        return;
    }
    // Reached only by the handler that stays. Without the return above, a duplicate's object would
    // also be marked to survive scene loads.
    engine().dont_destroy_on_load(game_object());
}

void AudioAdHandler::start() {
    library = Library::instance(engine());
    // A flag left set would make fixed_update count failsafe passes instead of rotating.
    Data::player.audio_active = false;
}

void AudioAdHandler::on_application_pause(bool paused) {
    if (auto* icon = icon_audio()) {
        guarded("", [&] { icon->on_application_pause(paused); });
    }
}

// --- initialisation ---------------------------------------------------------------------------

bool AudioAdHandler::session_live() {
    // A question with a side effect: the first call that finds the screen gone also closes the
    // session, clears advert_timer_set and stops the load loop. Later calls then leave at this
    // test until initialiseAudioAds opens a session again.
    if (!session_open_) {
        return false;
    }
    // The screen is followed by id, not by pointer, so the lookup simply finds nothing once it has
    // gone. With id 0 there is no screen to follow and an open session counts as live.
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
    // The list is emptied before the loop starts, because report() may append to held_reports_
    // when no session is live; walking the member itself would then break the iteration.
    for (const HeldReport& held : std::exchange(held_reports_, {})) {
        // A report is sent only for the account it was earned on. One held for another email is
        // logged and dropped, not kept for that account's return.
        if (held.email == email) {
            report(held.ad_company);
        } else {
            GameLog::LogMessage("an advert report of another account was dropped: " +
                                held.ad_company);
        }
    }
}

// Runs again with later snapshots, so each step must bear repeating. The order matters: the
// session is opened before the held reports go out, since report() would otherwise hold them
// again, and advert_timer_set is raised before RestartAudioCooldownLoop, which starts nothing
// without it.
void AudioAdHandler::initialiseAudioAds() {
    // The cast is needed because the id belongs to Behaviour, not to the AdvertScreen interface. A
    // null screen casts to null and leaves session_screen_ as it was.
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
        // Connected on the first run only: a second set of handlers would deliver each status
        // twice. They belong to subscriptions(), which ends them with the handler, so capturing
        // this is sound.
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
        // Outside the first-run test on purpose, as a later snapshot may belong to another player.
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
        // These two handlers have an owner of their own, apart from subscriptions(), so that
        // OnInitializationSucceed can release just them. The flag stays true after that release,
        // so later runs do not attach them again. They are attached before initialise() so that a
        // result reported during the call is not missed.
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
        // Set on each run, so the network's user id follows the account now playing.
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
        // Of these events only a finish with complete set leads to pay(). A cancel drops the
        // pending payment, readiness raises sceneaudio_available, and a play is merely logged.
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

}  // namespace game
