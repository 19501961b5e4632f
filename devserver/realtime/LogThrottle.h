#pragma once

// Log lines that peers can cause thousands of times a second, kept to a bounded number.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

namespace devserver::realtime {

// LogThrottle: at most one line per interval for a condition that can repeat thousands of times
// a second (descriptors running out, a flood of refused connections): the first occurrence is
// logged, the rest of the interval only counted, and the count is reported with the next line.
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

// One kind of log line that a peer can cause (a refused login, a connection opened, a script
// failing): at most lines_per_window lines of the kind are written each window (a minute), the
// rest only counted; the first line of a later window is preceded by a summary of the count,
// "<kind>: N more like this in the last minute". However hard peers push, each kind costs a
// bounded number of lines a minute.
class RateLimitedLog {
  public:
    static constexpr std::size_t kDefaultLinesPerWindow = 20;

    explicit RateLimitedLog(std::string kind, std::size_t lines_per_window = kDefaultLinesPerWindow,
                            std::chrono::steady_clock::duration window = std::chrono::minutes(1))
        : kind_(std::move(kind)), lines_per_window_(lines_per_window), window_(window) {}

    struct Verdict {
        bool write = false;
        // Lines of the kind left out in the window before: the summary to write first (0: none).
        std::size_t left_out_before = 0;
    };

    [[nodiscard]] Verdict allow(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        std::scoped_lock lock(mutex_);
        Verdict verdict;
        if (!started_ || now - window_start_ >= window_) {
            started_ = true;
            window_start_ = now;
            written_ = 0;
            verdict.left_out_before = left_out_;
            left_out_ = 0;
        }
        if (written_ < lines_per_window_) {
            ++written_;
            verdict.write = true;
        } else {
            ++left_out_;
        }
        return verdict;
    }

    template <typename... Args>
    void log(spdlog::level::level_enum level, spdlog::format_string_t<Args...> format,
             Args&&... args) {
        if (!spdlog::should_log(level)) {
            return;
        }
        const Verdict verdict = allow();
        if (verdict.left_out_before > 0) {
            spdlog::log(level, "{}: {} more like this in the last minute", kind_,
                        verdict.left_out_before);
        }
        if (verdict.write) {
            spdlog::log(level, format, std::forward<Args>(args)...);
        }
    }

    template <typename... Args>
    void info(spdlog::format_string_t<Args...> format, Args&&... args) {
        log(spdlog::level::info, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void warn(spdlog::format_string_t<Args...> format, Args&&... args) {
        log(spdlog::level::warn, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void error(spdlog::format_string_t<Args...> format, Args&&... args) {
        log(spdlog::level::err, format, std::forward<Args>(args)...);
    }

  private:
    std::string kind_;
    std::size_t lines_per_window_;
    std::chrono::steady_clock::duration window_;
    std::mutex mutex_;
    bool started_ = false;
    std::chrono::steady_clock::time_point window_start_{};
    std::size_t written_ = 0;
    std::size_t left_out_ = 0;
};

}  // namespace devserver::realtime
