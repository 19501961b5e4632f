#pragma once

// The waits between adverts grow with the adverts of the day, step by step. Both ladders, audio
// and video, are tables read by the one function below.

#include <array>
#include <cstdint>

namespace game {

struct CooldownLadder {
    // The last count of each step but the top one: counts up to up_to[i] wait seconds[i]; a
    // count above every edge waits the last entry of seconds.
    std::array<std::int32_t, 5> up_to;
    std::array<double, 6> seconds;
};

// Seconds to wait after `count` adverts (or attempts); 0 or less is the first step.
[[nodiscard]] double cooldown_seconds(const CooldownLadder& ladder, std::int32_t count);

// 0, 60, 120, 180, 240, 300 s for counts of 0 or less, 1–4, 5–9, 10–14, 15–19, 20 and more.
inline constexpr CooldownLadder kAudioCooldowns{{0, 4, 9, 14, 19}, {0, 60, 120, 180, 240, 300}};
// 0, 120, 240, 360, 720, 1800 s for the same steps.
inline constexpr CooldownLadder kVideoCooldowns{{0, 4, 9, 14, 19}, {0, 120, 240, 360, 720, 1800}};

}  // namespace game
