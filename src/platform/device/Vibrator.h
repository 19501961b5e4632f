#pragma once

// The device vibrator. RecordingVibrator is the desktop stand-in: it remembers what it was asked.

#include <cstdint>

namespace platform::device {

class Vibrator {
  public:
    virtual ~Vibrator() = default;
    // Vibrates for the given time; false when the request was refused (not a positive duration).
    virtual bool vibrate(std::int32_t milliseconds) = 0;
};

class RecordingVibrator final : public Vibrator {
  public:
    bool vibrate(std::int32_t milliseconds) override {
        if (milliseconds <= 0) {
            return false;
        }
        last_milliseconds_ = milliseconds;
        ++count_;
        return true;
    }

    // The duration of the last accepted request; 0 before the first.
    [[nodiscard]] std::int32_t last_milliseconds() const { return last_milliseconds_; }
    // How many requests were accepted.
    [[nodiscard]] int count() const { return count_; }

  private:
    std::int32_t last_milliseconds_ = 0;
    int count_ = 0;
};

}  // namespace platform::device
