#pragma once

#include <cstdint>

#include "platform/time/UtcTime.h"

// The main loop's duties look at one component of the time since their stamp, never at the total:
// a stamp 60.5 s ago has a seconds part of 0, one 24 h 30 min ago an hours part of 0. The
// difference keeps its sign, so with the clock set back before a stamp every part is 0 or less.
namespace game {

// The instant every stamp starts at: 0001-01-01T00:00:00 UTC.
inline constexpr platform::UtcTime kZeroInstant = platform::from_civil_ticks(0);

// (whole seconds of now − stamp, truncated toward zero) modulo 60: -59 … 59.
[[nodiscard]] std::int64_t seconds_part(platform::UtcTime now, platform::UtcTime stamp);
// (whole minutes) modulo 60: -59 … 59.
[[nodiscard]] std::int64_t minutes_part(platform::UtcTime now, platform::UtcTime stamp);
// (whole hours) modulo 24: -23 … 23.
[[nodiscard]] std::int64_t hours_part(platform::UtcTime now, platform::UtcTime stamp);

}  // namespace game
