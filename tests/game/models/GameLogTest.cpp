#include "game/models/GameLog.h"

#include <gtest/gtest.h>

#include <memory>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace game {
namespace {

// Captures what reaches the process logger while it lives.
class CapturedLog {
  public:
    CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
        previous_ = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        logger->set_pattern("%l %v");
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    [[nodiscard]] std::vector<std::string> lines() const { return sink_->last_formatted(); }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

TEST(GameLog, RoutesToTheLoggerOnlyInDevelopmentBuilds) {
#ifdef DELVORA_DEV_LOG
    EXPECT_TRUE(GameLog::routed());
#else
    EXPECT_FALSE(GameLog::routed());
#endif
    CapturedLog log;
    GameLog::LogMessage("Message receivedCLICK");
    GameLog::LogWarning("careful");
    GameLog::LogError("ERROR missing");
    const auto lines = log.lines();
    if (GameLog::routed()) {
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("info Message receivedCLICK"), std::string::npos);
        EXPECT_NE(lines[1].find("warning careful"), std::string::npos);
        EXPECT_NE(lines[2].find("error ERROR missing"), std::string::npos);
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

}  // namespace
}  // namespace game
