#pragma once

#include <cstdint>

namespace platform {

// Frame time as behaviours see it. Game time runs at `time_scale`; unscaled time does not.
// Inside a fixed step, time() and delta_time() give the fixed-step values, as an engine does.
class Time {
  public:
    [[nodiscard]] double time() const { return in_fixed_step_ ? fixed_time_ : time_; }
    [[nodiscard]] double delta_time() const {
        return in_fixed_step_ ? fixed_delta_time : delta_time_;
    }
    [[nodiscard]] double unscaled_time() const { return unscaled_time_; }
    [[nodiscard]] double unscaled_delta_time() const { return unscaled_delta_time_; }
    [[nodiscard]] double fixed_time() const { return fixed_time_; }
    // Seconds of the monotonic clock since the engine started, whatever the time scale.
    [[nodiscard]] double realtime_since_startup() const { return realtime_; }
    [[nodiscard]] std::uint64_t frame_count() const { return frame_count_; }
    [[nodiscard]] bool in_fixed_step() const { return in_fixed_step_; }

    double time_scale = 1.0;
    double fixed_delta_time = 0.02;
    double maximum_delta_time = 1.0 / 3.0;  // a long stall counts as at most this much game time

  private:
    friend class Engine;
    double time_ = 0.0;
    double delta_time_ = 0.0;
    double unscaled_time_ = 0.0;
    double unscaled_delta_time_ = 0.0;
    double fixed_time_ = 0.0;
    double realtime_ = 0.0;
    std::uint64_t frame_count_ = 0;
    bool in_fixed_step_ = false;
};

}  // namespace platform
