#pragma once

#include <mutex>

#include "platform/time/UtcTime.h"

namespace platform {

// The one source of time. The engine samples it once per frame, so every routine and callback of a
// frame sees the same instant. The app uses RealClock; tests use ManualClock and set exact
// instants.
class Clock {
  public:
    virtual ~Clock() = default;
    // Wall-clock time in UTC (may jump, e.g. when the user sets the clock back).
    [[nodiscard]] virtual UtcTime utc_now() const = 0;
    // Monotonic seconds since an arbitrary origin; drives frame deltas and real-time waits.
    [[nodiscard]] virtual double monotonic_seconds() const = 0;
};

class RealClock final : public Clock {
  public:
    RealClock() : origin_(std::chrono::steady_clock::now()) {}
    [[nodiscard]] UtcTime utc_now() const override {
        return std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
    }
    [[nodiscard]] double monotonic_seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    }

  private:
    std::chrono::steady_clock::time_point origin_;
};

// A clock that moves only when told to. advance() moves both the monotonic and the UTC time;
// set_utc() moves the wall clock alone (a clock set back or forward by the user).
// Thread-safe so that network-thread code under test may read it.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(UtcTime start = UtcTime{}) : utc_(start) {}

    [[nodiscard]] UtcTime utc_now() const override {
        std::lock_guard lock(mutex_);
        return utc_;
    }
    [[nodiscard]] double monotonic_seconds() const override {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        monotonic_ += seconds;
        utc_ += std::chrono::duration_cast<Ticks>(std::chrono::duration<double>(seconds));
    }
    void set_utc(UtcTime t) {
        std::lock_guard lock(mutex_);
        utc_ = t;
    }

  private:
    mutable std::mutex mutex_;
    UtcTime utc_;
    double monotonic_ = 0.0;
};

}  // namespace platform
