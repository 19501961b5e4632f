#pragma once

// Log lines that peers can cause thousands of times a second, kept to a bounded number.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
// rest only counted, and the count is written as one summary, "<kind>: N more like this in the
// last minute": before the first line of a later window, or by flush() once the window has ended
// when no such line comes (LogSummaryWriter calls it every second). However hard peers push,
// each kind costs a bounded number of lines a minute.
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

    // The count of a window that has ended with lines left out, taken (and the window closed) so
    // that it is written once; 0 while the window runs or when nothing was left out.
    [[nodiscard]] std::size_t take_ended(
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        std::scoped_lock lock(mutex_);
        if (!started_ || now - window_start_ < window_ || left_out_ == 0) {
            return 0;
        }
        started_ = false;  // the next line opens a new window, with nothing to report before it
        const std::size_t left_out = left_out_;
        left_out_ = 0;
        return left_out;
    }

    // Writes the summary of an ended window that no later line has written.
    void flush(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        if (const std::size_t left_out = take_ended(now); left_out > 0) {
            spdlog::log(level_.load(), "{}: {} more like this in the last minute", kind_, left_out);
        }
    }

    template <typename... Args>
    void log(spdlog::level::level_enum level, spdlog::format_string_t<Args...> format,
             Args&&... args) {
        if (!spdlog::should_log(level)) {
            return;
        }
        level_ = level;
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
    std::atomic<spdlog::level::level_enum> level_{spdlog::level::info};  // of the lines of the kind
};

// Calls flush() on each of the logs every interval on a thread of its own, so that the count of
// a minute's left-out lines is written soon after the minute, not held back until the next line
// of its kind, which may never come. The logs outlive it.
class LogSummaryWriter {
  public:
    explicit LogSummaryWriter(std::vector<RateLimitedLog*> logs,
                              std::chrono::milliseconds interval = std::chrono::seconds(1))
        : logs_(std::move(logs)), interval_(interval), thread_([this] { run(); }) {}
    ~LogSummaryWriter() {
        {
            std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    LogSummaryWriter(const LogSummaryWriter&) = delete;
    LogSummaryWriter& operator=(const LogSummaryWriter&) = delete;

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
            for (RateLimitedLog* log : logs_) {
                log->flush();
            }
        }
    }

    std::vector<RateLimitedLog*> logs_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest is set
};

}  // namespace devserver::realtime
