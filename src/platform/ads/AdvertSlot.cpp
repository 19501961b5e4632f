/*
 * Moves one advert through loading, ready and playing on times the caller passes in. Requests set
 * a state and a due time, and tick() later turns the time passed into at most one event per call.
 * The scripted calls leave an outcome or a flag behind, which tick() looks at before the clock.
 */
#include "platform/ads/AdvertSlot.h"

#include <utility>

namespace platform::ads {

std::optional<Outcome> outcome_from_word(std::string_view word) {
    if (word == "finish") {
        return Outcome::Finished;
    }
    if (word == "skip") {
        return Outcome::Skipped;
    }
    if (word == "fail") {
        return Outcome::Failed;
    }
    if (word == "cancel") {
        return Outcome::CancelledLowVolume;
    }
    return std::nullopt;
}

bool AdvertSlot::request_load(double now) {
    if (state_ != State::Empty) {
        return false;
    }
    state_ = State::Loading;
    due_ = now + settings_.load_seconds;
    return true;
}

bool AdvertSlot::start_play(double now) {
    if (state_ != State::Ready) {
        return false;
    }
    state_ = State::Playing;
    due_ = now + settings_.play_seconds;
    scripted_end_.reset();
    return true;
}

std::optional<AdvertSlot::Event> AdvertSlot::tick(double now, double chance) {
    if (state_ == State::Playing && scripted_end_) {
        state_ = State::Empty;
        return Event{Event::Kind::PlayEnded, *std::exchange(scripted_end_, std::nullopt)};
    }
    // The flag is cleared even when the slot is no longer Ready, so a play started before this
    // tick drops the Loaded report instead of delaying it.
    if (std::exchange(scripted_loaded_, false) && state_ == State::Ready) {
        return Event{Event::Kind::Loaded};
    }
    if (settings_.mode == SimulationMode::Scripted || now < due_) {
        return std::nullopt;
    }
    switch (state_) {
        case State::Loading:
            // The strict comparison makes a rate of 1 always fill and a rate of 0 never, as
            // `chance` stays below 1.
            if (chance < settings_.fill_rate) {
                state_ = State::Ready;
                return Event{Event::Kind::Loaded};
            }
            state_ = State::Empty;
            return Event{Event::Kind::NoFill};
        case State::Playing:
            state_ = State::Empty;
            return Event{Event::Kind::PlayEnded, settings_.outcome};
        case State::Empty:
        case State::Ready:
            break;
    }
    return std::nullopt;
}

bool AdvertSlot::script_ready() {
    if (state_ == State::Playing) {
        return false;
    }
    if (state_ != State::Ready) {
        state_ = State::Ready;
        scripted_loaded_ = true;
    }
    return true;
}

bool AdvertSlot::script_end(Outcome outcome) {
    // The first outcome stands until tick() takes it; a second call before that is refused.
    if (state_ != State::Playing || scripted_end_) {
        return false;
    }
    scripted_end_ = outcome;
    return true;
}

}  // namespace platform::ads
