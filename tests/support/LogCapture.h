#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace platform::testing {

// Captures what reaches the process logger while it lives, each line formatted by the pattern
// (spdlog's, "%v" the text alone) and without its line end.
class LogCapture {
  public:
    explicit LogCapture(const std::string& pattern = "%v");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    // How many lines start with the prefix.
    [[nodiscard]] int count(std::string_view prefix) const;

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace platform::testing
