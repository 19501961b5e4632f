#include <gtest/gtest.h>

#include <chrono>

#include "game/models/ElapsedTime.h"

namespace game {
namespace {

using namespace std::chrono_literals;

struct PartCase {
    platform::Ticks elapsed;  // now − stamp
    std::int64_t seconds;
    std::int64_t minutes;
    std::int64_t hours;
};

// Each part looks at one component of the signed difference, never at the total.
TEST(ElapsedTimeParts, OneComponentOfTheSignedDifference) {
    const PartCase cases[] = {
        {0s, 0, 0, 0},           {999ms, 0, 0, 0},        {1s, 1, 0, 0},
        {59s + 999ms, 59, 0, 0}, {60s, 0, 1, 0},          {60s + 990ms, 0, 1, 0},
        {61s, 1, 1, 0},          {70s, 10, 1, 0},         {60min + 30s, 30, 0, 1},
        {61min, 0, 1, 1},        {24h + 30min, 0, 30, 0}, {25h, 0, 0, 1},
        {-1s, -1, 0, 0},         {-500ms, 0, 0, 0},       {-(5min + 3s), -3, -5, 0},
        {-(2h), 0, 0, -2},
    };
    const platform::UtcTime stamp = platform::from_civil_ticks(639'000'000'000'000'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed.count());
        const platform::UtcTime now = stamp + c.elapsed;
        EXPECT_EQ(seconds_part(now, stamp), c.seconds);
        EXPECT_EQ(minutes_part(now, stamp), c.minutes);
        EXPECT_EQ(hours_part(now, stamp), c.hours);
    }
}

// Against the zero instant the parts are the UTC clock's own seconds, minutes and hours.
TEST(ElapsedTimeParts, FromTheZeroInstantTheyReadTheClock) {
    using namespace std::chrono;
    const platform::UtcTime now =
        platform::UtcTime{sys_days{2026y / March / 3}} + 13h + 47min + 9s + 250ms;
    EXPECT_EQ(seconds_part(now, kZeroInstant), 9);
    EXPECT_EQ(minutes_part(now, kZeroInstant), 47);
    EXPECT_EQ(hours_part(now, kZeroInstant), 13);
}

}  // namespace
}  // namespace game
