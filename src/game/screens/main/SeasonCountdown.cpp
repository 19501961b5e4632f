/*
 * Works out the time to the next weekly season end from the given moment alone, then formats it.
 * No clock is read and no state is kept, so equal inputs give equal texts.
 */
#include "game/screens/main/SeasonCountdown.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace game {

platform::Ticks season_remaining(platform::UtcTime now) {
    using namespace std::chrono;
    const auto today = floor<days>(now);
    const auto noon = time_point_cast<platform::Ticks>(today) + hours{12};
    // Sunday 0 … Saturday 6; Tuesday is day 2, so (9 − day) % 7 counts the days up to it.
    const unsigned day_of_week = weekday{today}.c_encoding();
    // Sunday gives 9 % 7 = 2, Wednesday 6 and Tuesday 0; the unsigned subtraction can't wrap, as
    // the day is at most 6.
    unsigned days_left = (9 - day_of_week) % 7;
    if (days_left == 0 && now >= noon) {
        days_left = 7;
    }
    return (noon + days{days_left}) - now;
}

std::string season_countdown_text(platform::UtcTime now) {
    using namespace std::chrono;
    const platform::Ticks remaining = season_remaining(now);
    // Fractions of a second are cut off. 273906 seconds split into 3 days, 4 hours, 5 minutes and
    // 6 seconds.
    const auto whole_seconds = duration_cast<seconds>(remaining).count();
    const std::int64_t day_count = whole_seconds / 86'400;
    const int hours_of_day = static_cast<int>(whole_seconds / 3'600 % 24);
    const int minutes_of_hour = static_cast<int>(whole_seconds / 60 % 60);
    const int seconds_of_minute = static_cast<int>(whole_seconds % 60);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d:%02d", static_cast<long long>(day_count),
                  hours_of_day, minutes_of_hour, seconds_of_minute);
    return std::string{"season ends  "} + buffer;
}

}  // namespace game
