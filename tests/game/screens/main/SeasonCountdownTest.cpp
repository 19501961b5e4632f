/*
 * Feeds fixed UTC moments from a table to season_countdown_text and compares the whole string,
 * written as days:hours:minutes:seconds, on both sides of the weekly end.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "game/screens/main/SeasonCountdown.h"

namespace game {
namespace {

using namespace std::chrono;

struct CountdownCase {
    sys_days day;
    platform::Ticks time_of_day;
    const char* text;
};

// 2026-03-03 is a Tuesday; the season ends each Tuesday at 12:00:00 UTC.
TEST(SeasonCountdown, TimeLeftUntilTuesdayNoon) {
    // At the end itself the count starts again at seven full days rather than showing zero. Part
    // seconds are dropped: Monday 11:59:59.5 leaves one day and half a second, shown as
    // 1:00:00:00.
    const CountdownCase cases[] = {
        {2026y / March / 3, 11h + 59min + 59s, "season ends  0:00:00:01"},
        {2026y / March / 3, 12h, "season ends  7:00:00:00"},
        {2026y / March / 3, 12h + 1s, "season ends  6:23:59:59"},
        {2026y / March / 3, 0h, "season ends  0:12:00:00"},
        {2026y / March / 2, 12h, "season ends  1:00:00:00"},
        {2026y / March / 1, 0h, "season ends  2:12:00:00"},
        {2026y / March / 4, 12h, "season ends  6:00:00:00"},
        {2026y / March / 7, 23h + 59min + 59s, "season ends  2:12:00:01"},
        {2026y / March / 6, 8h + 54min + 54s, "season ends  4:03:05:06"},
        {2026y / March / 2, 11h + 59min + 59s + 500ms, "season ends  1:00:00:00"},
    };
    for (const auto& c : cases) {
        const platform::UtcTime now = platform::UtcTime{c.day} + c.time_of_day;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(season_countdown_text(now), c.text);
    }
}

}  // namespace
}  // namespace game
