#pragma once

// One advert of a simulated network, from loading to the end of its play:
//
//   Empty --request_load--> Loading --(load time; fill rate)--> Ready | Empty (no fill)
//   Ready --start_play--> Playing --(play length)--> Empty, with the outcome
//
// In the automatic mode the times and the fill rate of SimulationSettings decide; in the scripted
// mode nothing moves by itself: script_ready() fills the slot and script_end() ends a play with
// the outcome a test or the headless driver names. Every time is seconds of the engine's monotonic
// clock, so a manual clock drives the slot in tests.

#include <optional>
#include <string_view>

namespace platform::ads {

enum class Outcome { Finished, Skipped, Failed, CancelledLowVolume };

enum class SimulationMode { Automatic, Scripted };

struct SimulationSettings {
    SimulationMode mode = SimulationMode::Automatic;
    bool available = true;                // false: the network cannot be initialised
    double load_seconds = 2;              // from a load request to an advert (or no fill)
    double fill_rate = 1;                 // chance that a load brings an advert, 0..1
    double play_seconds = 8;              // length of one advert
    Outcome outcome = Outcome::Finished;  // how an automatic play ends
};

// The name of an outcome in settings and scripts: "finish", "skip", "fail", "cancel".
[[nodiscard]] std::optional<Outcome> outcome_from_word(std::string_view word);

class AdvertSlot {
  public:
    enum class State { Empty, Loading, Ready, Playing };
    // What a tick found: a load that ended, or a play that ended.
    struct Event {
        enum class Kind { Loaded, NoFill, PlayEnded } kind;
        Outcome outcome = Outcome::Finished;
    };

    explicit AdvertSlot(const SimulationSettings& settings) : settings_(settings) {}

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool ready() const { return state_ == State::Ready; }
    [[nodiscard]] bool playing() const { return state_ == State::Playing; }
    // Seconds left of the play at `now`; 0 when nothing plays.
    [[nodiscard]] double remaining(double now) const {
        return playing() && due_ > now ? due_ - now : 0.0;
    }

    // Starts a load when nothing is loaded or loading; false otherwise.
    bool request_load(double now);
    // Starts the play of a loaded advert; false when none is loaded.
    bool start_play(double now);
    // The event due at `now`, if any; `chance` is a uniform number in [0, 1) for the fill rate.
    [[nodiscard]] std::optional<Event> tick(double now, double chance);

    // Scripted: an advert is loaded now (from any state but Playing) and the next tick reports it;
    // false while playing.
    bool script_ready();
    // Scripted: the play ends now with the outcome; false when nothing plays.
    bool script_end(Outcome outcome);

  private:
    const SimulationSettings& settings_;
    State state_ = State::Empty;
    double due_ = 0;
    std::optional<Outcome> scripted_end_;
    bool scripted_loaded_ = false;  // script_ready() made the slot ready; the next tick says so
};

}  // namespace platform::ads
