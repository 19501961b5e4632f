/*
 * Picks the wait and the reward from the day's video count: the 5th video pays 4, or 8 with
 * pickaxe28 at 1.
 */
#include "game/ads/VideoAdRules.h"

#include "game/ads/CooldownLadder.h"

namespace game::video_ads {

double GetAdCooldownSeconds(std::int32_t videos_today) {
    return cooldown_seconds(kVideoCooldowns, videos_today);
}

VideoReward video_reward(std::int32_t videos_today, std::int32_t pickaxe28) {
    if (videos_today <= 4 || (videos_today <= 9 && pickaxe28 >= 1)) {
        return {8, "+8"};
    }
    return {4, "+4"};
}

}  // namespace game::video_ads
