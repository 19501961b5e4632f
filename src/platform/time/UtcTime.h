#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// One tick is 100 ns: the resolution of the round-trip date-time text ("o", seven fractional
// digits).
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// An instant in UTC.
using UtcTime = std::chrono::time_point<std::chrono::system_clock, Ticks>;

// Ticks between 0001-01-01T00:00:00 (the epoch of stored tick counts) and 1970-01-01T00:00:00.
inline constexpr std::int64_t kCivilTicksAtUnixEpoch = 621'355'968'000'000'000;

// Tick counts since 0001-01-01, as the reference data and some stored values write instants.
[[nodiscard]] constexpr std::int64_t to_civil_ticks(UtcTime t) {
    return t.time_since_epoch().count() + kCivilTicksAtUnixEpoch;
}
[[nodiscard]] constexpr UtcTime from_civil_ticks(std::int64_t ticks) {
    return UtcTime{Ticks{ticks - kCivilTicksAtUnixEpoch}};
}

}  // namespace platform
