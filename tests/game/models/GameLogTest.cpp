/*
 * Sends one message at each of three severities through the game log and checks that a development
 * build passes them to the logger in order, while other builds drop them.
 */
#include "game/models/GameLog.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace game {
namespace {

TEST(GameLog, RoutesToTheLoggerOnlyInDevelopmentBuilds) {
#ifdef DELVORA_DEV_LOG
    EXPECT_TRUE(GameLog::routed());
#else
    EXPECT_FALSE(GameLog::routed());
#endif
    // The pattern prints level, then message, so each line checks both.
    platform::testing::LogCapture log("%l %v");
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
