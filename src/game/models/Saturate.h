#pragma once

// Counters come from the server as int32 and may hold anything; sums of them are worked out in
// 64 bits and held to the int32 range rather than wrapping.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace game {

[[nodiscard]] constexpr std::int32_t saturate_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace game
