#pragma once

// At most one log line per interval for a condition that can repeat thousands of times a second
// (descriptors running out, a flood of refused connections): the first occurrence is logged, the
// rest of the interval only counted, and the count is reported with the next line.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace devserver::realtime {

class LogThrottle {
  public:
    explicit LogThrottle(std::chrono::steady_clock::duration interval = std::chrono::seconds(1))
        : interval_(interval) {}

    // The number of occurrences not logged since the last line, when this one may be logged;
    // nullopt when it is to be counted only.
    [[nodiscard]] std::optional<std::size_t> allow(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        std::scoped_lock lock(mutex_);
        if (logged_once_ && now - last_ < interval_) {
            ++suppressed_;
            return std::nullopt;
        }
        logged_once_ = true;
        last_ = now;
        const std::size_t suppressed = suppressed_;
        suppressed_ = 0;
        return suppressed;
    }

  private:
    std::chrono::steady_clock::duration interval_;
    std::mutex mutex_;
    bool logged_once_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::size_t suppressed_ = 0;
};

}  // namespace devserver::realtime
