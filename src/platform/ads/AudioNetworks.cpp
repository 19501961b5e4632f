/*
 * Gives three simulated audio networks their own rules for loading, starting and reporting an
 * advert on top of a shared base. RectAudio asks for its next advert by itself, while IconAudio
 * and SceneAudio load on request and ignore requests until initialised. Results of a call go
 * through post() with functions that capture `this`; the on_loaded and on_play_ended hooks emit
 * directly.
 */
#include "platform/ads/AudioNetworks.h"

#include <cctype>

namespace platform::ads {
namespace {

// 8-4-4-4-12 hexadecimal digits separated by "-".
bool well_formed_app_key(const std::string& key) {
    constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
    std::size_t at = 0;
    for (std::size_t g = 0; g < std::size(kGroups); ++g) {
        if (g > 0) {
            if (at >= key.size() || key[at] != '-') {
                return false;
            }
            ++at;
        }
        for (std::size_t i = 0; i < kGroups[g]; ++i, ++at) {
            // The bounds test must come first, and the cast keeps a negative char out of isxdigit,
            // where it would be undefined behaviour.
            if (at >= key.size() || std::isxdigit(static_cast<unsigned char>(key[at])) == 0) {
                return false;
            }
        }
    }
    // A good key ends here at 36, 32 digits and 4 dashes; anything longer is refused.
    return at == key.size();
}

}  // namespace

// --- RectAudio: loads by itself, again after every play or empty load.

RectAudio::RectAudio(const SimulationSettings& settings, AdvertPresenter* presenter,
                     std::string ad_unit)
    : SimulatedNetwork(settings, presenter, AdvertKind::RectAudio), ad_unit_(std::move(ad_unit)) {
    reload();
}

void RectAudio::reload() {
    if (settings().available) {
        (void)load();
    }
}

void RectAudio::set_custom_user(const std::string& type, const std::string& id) {
    custom_user_ = type + ":" + id;
}

bool RectAudio::is_advert_available(const std::string& ad_unit) const {
    return ad_unit == ad_unit_ && slot().ready();
}

void RectAudio::play(const std::string& ad_unit) {
    // Every request uses up a number, refused ones too, so a status can be matched to the call it
    // answers.
    const int sequence = ++sequence_;
    if (ad_unit != ad_unit_) {
        post([this, ad_unit] { failed_.emit(ad_unit, "unknown ad unit"); });
        return;
    }
    if (!begin_play()) {
        post([this, sequence] { status_.emit(sequence, RectAudioStatus::RequestFailed); });
        return;
    }
    // Stored only once the play has begun: if request 4 plays and request 5 is refused meanwhile,
    // sequence_ is 5 but this stays 4.
    playing_sequence_ = sequence;
    post([this, sequence] {
        status_.emit(sequence, RectAudioStatus::Started);
        paid_.emit(PaidAdvert{.ecpm = 1.25});
    });
}

void RectAudio::on_no_fill() {
    reload();
}

void RectAudio::on_play_ended(Outcome outcome) {
    // The end belongs to the request that started the play, not to one refused meanwhile.
    const int sequence = playing_sequence_;
    switch (outcome) {
        case Outcome::Finished:
            status_.emit(sequence, RectAudioStatus::Finished);
            break;
        case Outcome::Skipped:
            status_.emit(sequence, RectAudioStatus::Skipped);
            break;
        case Outcome::Failed:
            status_.emit(sequence, RectAudioStatus::PlaybackFailed);
            failed_.emit(ad_unit_, "playback failed");
            break;
        case Outcome::CancelledLowVolume:
            status_.emit(sequence, RectAudioStatus::Cancelled);
            break;
    }
    // The next load is requested after the handlers have heard how this play ended.
    reload();
}

// --- IconAudio: an icon advert per placement, created by the game, paid through its reward
// callback.

IconAudio::IconAudio(const SimulationSettings& settings, AdvertPresenter* presenter,
                     std::string placement)
    : SimulatedNetwork(settings, presenter, AdvertKind::IconAudio),
      placement_(std::move(placement)) {}

bool IconAudio::on_reward(Subscriptions& owner, const std::string& placement,
                          std::function<void(float)> handler) {
    if (placement != placement_) {
        return false;
    }
    reward_.connect(owner, std::move(handler));
    return true;
}

void IconAudio::initialise(const std::string& app_key) {
    post([this, app_key] {
        // Availability is tested before the key, so a malformed key on an unavailable network
        // reports 503, not 401.
        if (!settings().available) {
            init_failed_.emit(503, "network unavailable");
        } else if (!well_formed_app_key(app_key)) {
            init_failed_.emit(401, "malformed application key");
        } else {
            // Set before the signal, so a success handler can already create an icon.
            initialised_ = true;
            init_succeeded_.emit();
        }
    });
}

bool IconAudio::is_advert_available(const std::string& placement) const {
    return initialised_ && placement == placement_ && slot().ready();
}

void IconAudio::create_rewarded_audio_icon(const std::string& placement) {
    if (initialised_ && placement == placement_) {
        (void)load();
    }
}

void IconAudio::set_icon_position(const std::string& placement, IconPlacement::Corner corner, int x,
                                  int y) {
    if (placement == placement_) {
        icon_.corner = corner;
        icon_.x = x;
        icon_.y = y;
    }
}

void IconAudio::set_icon_size(const std::string& placement, int size) {
    if (placement == placement_) {
        icon_.size = size;
    }
}

void IconAudio::track_rewarded_offer(const std::string& /*placement*/) {}

void IconAudio::show(const std::string& placement) {
    if (initialised_ && placement == placement_) {
        (void)begin_play();
    }
}

void IconAudio::on_play_ended(Outcome outcome) {
    // Other outcomes pay nothing and emit no signal here.
    if (outcome == Outcome::Finished) {
        reward_.emit(1.0f);
    }
}

// --- SceneAudio: preload, ready to play, start, finish.

SceneAudio::SceneAudio(const SimulationSettings& settings, AdvertPresenter* presenter)
    : SimulatedNetwork(settings, presenter, AdvertKind::SceneAudio) {}

void SceneAudio::preload_rewarded() {
    if (initialised_) {
        (void)load();
    }
}

void SceneAudio::on_loaded() {
    // Counted before info() builds the id, so the first advert loaded is "scene-1" and its later
    // events carry the same id until another load succeeds.
    ++adverts_;
    ready_.emit(info());
}

void SceneAudio::start_rewarded(std::function<void(bool complete)> done) {
    // A refused start drops its `done` uncalled and leaves done_ alone, which may still belong to
    // a running play.
    if (!begin_play()) {
        post([this] { cancel_.emit(info(), SceneAudioCancel::NoAdvertLoaded); });
        return;
    }
    done_ = std::move(done);
    post([this] { play_.emit(info()); });
}

void SceneAudio::on_play_ended(Outcome outcome) {
    // Taken out before any handler runs, so done_ is already empty if a handler starts another
    // advert, and the old callback cannot run twice.
    auto done = std::exchange(done_, nullptr);
    const auto report = [&](bool complete) {
        finish_.emit(info(), complete);
        if (done) {
            done(complete);
        }
    };
    switch (outcome) {
        case Outcome::Finished:
            report(true);
            break;
        case Outcome::Skipped:
            incomplete_.emit(info());
            report(false);
            break;
        // Failed and low-volume plays bypass report(): handlers hear the cancel signal, while
        // finish_ and `done` stay silent.
        case Outcome::Failed:
            cancel_.emit(info(), SceneAudioCancel::PlaybackFailed);
            break;
        case Outcome::CancelledLowVolume:
            cancel_.emit(info(), SceneAudioCancel::VolumeTooLow);
            break;
    }
}

}  // namespace platform::ads
