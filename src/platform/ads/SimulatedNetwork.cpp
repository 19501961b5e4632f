/*
 * Turns the engine's frame ticks into advert callbacks. tick() stores the time, runs the callbacks
 * queued earlier, then takes at most one event from the slot and hands it to the subclass hooks.
 * begin_play() works with the time of the latest tick, and script() acts on the slot directly, so
 * its effect reaches the hooks through a tick too.
 */
#include "platform/ads/SimulatedNetwork.h"

#include <utility>

namespace platform::ads {

void SimulatedNetwork::tick(double now) {
    now_ = now;
    // Callbacks queued by the game's calls first, in order; then what the clock brings.
    auto due = std::exchange(queued_, {});
    // The queue was emptied before this loop, so a callback that posts another one leaves it for
    // the next tick.
    for (auto& callback : due) {
        callback();
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (auto event = slot_.tick(now, chance(random_))) {
        switch (event->kind) {
            case AdvertSlot::Event::Kind::Loaded:
                on_loaded();
                break;
            case AdvertSlot::Event::Kind::NoFill:
                on_no_fill();
                break;
            case AdvertSlot::Event::Kind::PlayEnded:
                // A subclass that answers false here keeps its picture up and has to call
                // end_picture() itself.
                if (picture_ends_with_play()) {
                    end_picture();
                }
                on_play_ended(event->outcome);
                break;
        }
    }
    on_tick();
}

void SimulatedNetwork::end_picture() {
    if (presenter_ != nullptr) {
        presenter_->end(kind_);
    }
}

bool SimulatedNetwork::begin_play() {
    if (!slot_.start_play(now_)) {
        return false;
    }
    if (presenter_ != nullptr) {
        presenter_->begin(kind_, settings_.play_seconds, icon_);
    }
    return true;
}

bool SimulatedNetwork::script(std::string_view action, std::string& why) {
    if (action == "ready") {
        if (!slot_.script_ready()) {
            why = "an advert is playing";
            return false;
        }
        return true;
    }
    const auto outcome = outcome_from_word(action);
    if (!outcome) {
        why = "unknown advert action \"" + std::string(action) + "\"";
        return false;
    }
    if (!slot_.script_end(*outcome)) {
        why = "no advert is playing";
        return false;
    }
    return true;
}

}  // namespace platform::ads
