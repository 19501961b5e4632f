#pragma once

// The rewarded video's rules that need no scene: its cooldown table and its reward steps.

#include <cstdint>
#include <string>

namespace game::video_ads {

// Seconds between rewarded videos after `videos_today`: the video ladder (kVideoCooldowns).
[[nodiscard]] double GetAdCooldownSeconds(std::int32_t videos_today);

// The reward of one video, `videos_today` already counting it: +8 for the first four of the day
// (the first nine with pickaxe 28), else +4.
struct VideoReward {
    std::int32_t boost;
    std::string label;
};
[[nodiscard]] VideoReward video_reward(std::int32_t videos_today, std::int32_t pickaxe28);

}  // namespace game::video_ads
