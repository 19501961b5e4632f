#pragma once

// What the simulated advert networks share: one advert slot, the simulation's settings, the
// presenter, and the callbacks waiting for the next tick. A network never calls the game back
// from inside one of its own operations: callbacks are queued and delivered by tick(), which the
// engine runs on the main thread once a frame.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ads/AdvertPresenter.h"
#include "platform/ads/AdvertSlot.h"

namespace platform::ads {

class SimulatedNetwork {
  public:
    SimulatedNetwork(const SimulationSettings& settings, AdvertPresenter* presenter,
                     AdvertKind kind)
        : settings_(settings), slot_(settings_), presenter_(presenter), kind_(kind) {}
    virtual ~SimulatedNetwork() = default;
    SimulatedNetwork(const SimulatedNetwork&) = delete;
    SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

    // Delivers what is due at `now` (seconds of the monotonic clock).
    void tick(double now);

    // The headless driver's and the tests' hand on the network: "ready" loads an advert now,
    // "finish", "skip", "fail" and "cancel" end the playing one. False with the reason in `why`.
    bool script(std::string_view action, std::string& why);

    [[nodiscard]] const AdvertSlot& slot() const { return slot_; }
    [[nodiscard]] bool playing() const { return slot_.playing(); }
    [[nodiscard]] const SimulationSettings& settings() const { return settings_; }

  protected:
    // Runs at the next tick.
    void post(std::function<void()> callback) { queued_.push_back(std::move(callback)); }
    [[nodiscard]] double now() const { return now_; }
    bool load() { return slot_.request_load(now_); }
    // Starts the play of the loaded advert and shows it; false when none is loaded.
    bool begin_play();
    [[nodiscard]] AdvertSlot& slot() { return slot_; }

    // Whether the picture goes when the play ends; a rewarded video stays until it is closed.
    [[nodiscard]] virtual bool picture_ends_with_play() const { return true; }
    void end_picture();
    [[nodiscard]] AdvertPresenter* presenter() const { return presenter_; }
    [[nodiscard]] AdvertKind kind() const { return kind_; }

    virtual void on_loaded() {}
    // Runs at the end of every tick.
    virtual void on_tick() {}
    virtual void on_no_fill() {}
    virtual void on_play_ended(Outcome outcome) = 0;
    IconPlacement icon_;

  private:
    SimulationSettings settings_;
    AdvertSlot slot_;
    AdvertPresenter* presenter_;
    AdvertKind kind_;
    std::vector<std::function<void()>> queued_;
    std::mt19937 random_{20240611};
    double now_ = 0;
};

}  // namespace platform::ads
