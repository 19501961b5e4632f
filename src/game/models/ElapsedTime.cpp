#include "game/models/ElapsedTime.h"

namespace game {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Whole units of the signed difference; C++ division and remainder truncate toward zero and keep
// the sign of the dividend, which is exactly the rule the duties rely on.
std::int64_t part(platform::UtcTime now, platform::UtcTime stamp, std::int64_t ticks_per_unit,
                  std::int64_t modulus) {
    const std::int64_t difference = (now - stamp).count();
    return (difference / ticks_per_unit) % modulus;
}

}  // namespace

std::int64_t seconds_part(platform::UtcTime now, platform::UtcTime stamp) {
    return part(now, stamp, kTicksPerSecond, 60);
}

std::int64_t minutes_part(platform::UtcTime now, platform::UtcTime stamp) {
    return part(now, stamp, 60 * kTicksPerSecond, 60);
}

std::int64_t hours_part(platform::UtcTime now, platform::UtcTime stamp) {
    return part(now, stamp, 3600 * kTicksPerSecond, 24);
}

}  // namespace game
