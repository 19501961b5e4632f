/*
 * Replaces spdlog's default logger with one that writes to a ring in memory, and puts the earlier
 * logger back at the end. Reading copies the ring's formatted lines without emptying it, so
 * lines() and count() can be repeated.
 */
#include "support/LogCapture.h"

namespace platform::testing {

namespace {
// More lines than any one test writes, so none is pushed out.
constexpr std::size_t kCapacity = 4096;
}  // namespace

LogCapture::LogCapture(const std::string& pattern)
    : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kCapacity)),
      previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    // spdlog's default level, info, would drop debug and trace lines.
    logger->set_level(spdlog::level::trace);
    logger->set_pattern(pattern);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() {
    spdlog::set_default_logger(previous_);
}

std::vector<std::string> LogCapture::lines() const {
    auto lines = sink_->last_formatted();
    for (auto& line : lines) {
        // The formatter's line end can be two characters, \r\n.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
    }
    return lines;
}

int LogCapture::count(std::string_view prefix) const {
    int n = 0;
    for (const auto& line : lines()) {
        n += line.starts_with(prefix) ? 1 : 0;
    }
    return n;
}

}  // namespace platform::testing
