// The audio advert rotation: the global cooldown, the fixed order of the three networks, each
// network's attempt and play, and the load loop that backs each network's loads off.
#include <string>

#include "game/ads/AudioAdHandler.h"
#include "game/ads/AudioAdRules.h"
#include "game/ads/GuardedCall.h"
#include "game/models/Data.h"
#include "game/models/ElapsedTime.h"
#include "game/models/GameLog.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/engine/Engine.h"
#include "platform/text/DateTimeFormat.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using audio_ads::guarded;

std::string one_decimal(double value) {
    return platform::text::format_fixed(value, 1);
}

}  // namespace

// --- the rotation -----------------------------------------------------------------------------

void AudioAdHandler::fixed_update() {
    const platform::UtcTime now = engine().utc_now();
    // Done ahead of the gates below, so the window and its list of networks are reset even while
    // no session is live or the timer is still running.
    if (audio_ads::window_expired(now, ten_seconds)) {
        ten_seconds = now;
        playas_audio_ad_awarded.clear();
    }
    const float clock = game_clock();
    // The flag is tested first, so session_live(), which may close the session, is asked only
    // after an initialisation has set it.
    if (!advert_timer_set || !session_live() || clock < advert_timer) {
        return;
    }
    // Moved on before anything is tried, so a refused attempt waits a full increment instead of
    // being repeated on each fixed step. Later code may override it: with the initial increment of
    // 30, a pass at clock 100 sets 130, a play makes it 190, and a network at its limit brings it
    // back to the current clock.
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
    // The tenth pass in a row that finds audio_active set clears it; at 30 seconds a pass that is
    // 270 seconds after the first. A network that never reports an end would otherwise block the
    // rotation for good. The next network gets its turn on a later pass, not on this one.
    if (advert_failsafe > 9) {
        advert_failsafe = 0;
        Data::player.audio_active = false;
    }
}

// The order is IconAudio, RectAudio, SceneAudio. Each case moves advert_rotate on before it tries
// its network, so one with nothing to play loses its turn instead of holding up the others.
void AudioAdHandler::rotate() {
    Player& player = Data::player;
    const platform::UtcTime now = engine().utc_now();
    switch (advert_rotate) {
        case 1:
            advert_rotate = 2;
            if (player.iconaudio < Data::iconaudio) {
                tryIconAudio();
            } else {
                // At its limit, the network gives up the wait as well: the timer is already due,
                // so the next fixed step can go to the next network.
                advert_timer = game_clock();
            }
            break;
        case 2: {
            advert_rotate = 3;
            const double elapsed = audio_ads::total_seconds(now, player.rectaudio_time);
            const double required = audio_ads::GetAudioCooldownSeconds(player.rectaudio_tries);
            // RectAudio's back-off is applied here, while the other two have theirs in the load
            // loop. Too early, the turn is spent and the timer keeps the increment fixed_update
            // gave it.
            if (elapsed >= required) {
                if (player.rectaudio < Data::rectaudio) {
                    // Stamped and counted before the attempt, so a try that finds no advert
                    // lengthens the back-off too.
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
    // An unreadable stamp refuses the attempt. As with any refusal, fixed_update returns before
    // rotate(), so the waiting network keeps its turn.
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
    // Repeats rotate()'s limit test because this method is also registered as an operation and can
    // be reached without rotate().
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
    // Plays only what an earlier newLoadIconAudio has made available; nothing is loaded for this
    // attempt itself.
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
        // Raised by OnAudioAdReadyToPlay after a preload; until then the turn passes without a
        // play.
        if (sceneaudio_available) {
            play_sceneaudio_audio();
        }
    });
}

void AudioAdHandler::stamp_last_audio() {
    // CanAttemptPlayAudio reads this text back as a date-time, so a format it cannot parse would
    // stop the rotation.
    Data::player.last_audio_timestamp = platform::text::format_round_trip(engine().utc_now());
}

void AudioAdHandler::playRectAudioAd() {
    // Stamped before the network is asked, so the global cooldown runs from the attempt even if
    // the play fails. audio_active is not set here: the Started status does that.
    stamp_last_audio();
    Data::player.focus_lost_during_advert = false;
    guarded("ERROR ", [&] {
        advert_timer = game_clock() + 3 * advert_increment_timer;
        if (auto* rect = rect_audio()) {
            // Marked before play(), because an end reported during the call would otherwise find
            // no started advert to pay.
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
        // Set by hand, since no handler here hears IconAudio start. pay() clears it after the
        // report delay, and fixed_update's failsafe does so if no reward arrives.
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
        // The finished advert is reported through this manager, so a lost connection is reopened
        // before the advert starts.
        if (NetworkingManager* manager = NetworkingManager::Instance(engine())) {
            if (!manager->IsConnected()) {
                (void)manager->Connect();
            }
        }
        Data::player.audio_active = true;
        // One ready signal covers one play. Clearing it also lets the load loop preload the next
        // advert, which it does not do while one is waiting.
        sceneaudio_available = false;
        advert_timer = game_clock() + 3 * advert_increment_timer;
        if (auto* scene = scene_audio()) {
            mark_started(Scene);
            // This callback only logs; payment comes through OnFinishAudioAd. It captures nothing,
            // so it does not depend on the handler still being there.
            scene->start_rewarded([](bool complete) {
                GameLog::LogMessage(std::string("SceneAudio advert complete: ") +
                                    (complete ? "true" : "false"));
            });
        }
    });
}

// --- the load loop ----------------------------------------------------------------------------

bool AudioAdHandler::load_loop_running() const {
    // A handle alone is not enough, as it can remain after its routine has stopped.
    return load_loop_ && engine().routines().is_running(*load_loop_);
}

void AudioAdHandler::RestartAudioCooldownLoop() {
    // The old loop is stopped first, so at most one runs and the tries are not counted twice over.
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

// Has no end of its own: it runs until RestartAudioCooldownLoop or session_live stops it through
// load_loop_. Each pass, a second apart, weighs the time since a network's last load against the
// wait for its number of tries. RectAudio is only logged here.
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
        // The try is stamped and counted whether or not newLoadIconAudio goes on to load anything,
        // so failures are spaced out as well.
        if (icon_elapsed >= icon_required) {
            player.iconaudio_time = engine().utc_now();
            player.iconaudio_tries += 1;
            newLoadIconAudio();
        }
        // While an advert is ready, no preload is made and no try is spent.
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
        // Waits for the network to be initialised, and leaves an advert that is already loaded
        // alone instead of creating a second icon over it.
        if (!icon->is_initialised() || icon->is_advert_available(placement)) {
            return;
        }
        // Created first, because the position, size and tracking calls address the icon by its
        // placement.
        icon->create_rewarded_audio_icon(placement);
        icon->set_icon_position(placement, platform::ads::IconPlacement::Corner::TopLeft, kIconX,
                                kIconY);
        icon->set_icon_size(placement, kIconSize);
        icon->track_rewarded_offer(placement);
        // Subscribed once although icons are created again and again: a second subscription would
        // run AdOnReward twice for one reward. The flag is set after the call, so a subscription
        // that throws is tried again on the next load.
        if (!iconAudioCallbacksSubscribed) {
            (void)icon->on_reward(subscriptions(), placement,
                                  [this](float amount) { AdOnReward(amount); });
            iconAudioCallbacksSubscribed = true;
        }
    });
}

}  // namespace game
