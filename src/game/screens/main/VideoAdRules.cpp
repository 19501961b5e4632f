/*
 * Maps today's video count to a cooldown, from 0 seconds up to 1800, and to a reward of 8 or 4.
 */
#include "game/screens/main/VideoAdRules.h"

namespace game::video_ads {

double GetAdCooldownSeconds(std::int32_t videos_today) {
    if (videos_today <= 0) {
        return 0;
    }
    if (videos_today <= 4) {
        return 120;
    }
    if (videos_today <= 9) {
        return 240;
    }
    if (videos_today <= 14) {
        return 360;
    }
    if (videos_today <= 19) {
        return 720;
    }
    return 1800;
}

VideoReward video_reward(std::int32_t videos_today, std::int32_t pickaxe28) {
    // With pickaxe28 at 1, count 7 still earns 8; without it, 4.
    if (videos_today <= 4 || (videos_today <= 9 && pickaxe28 >= 1)) {
        return {8, "+8"};
    }
    return {4, "+4"};
}

}  // namespace game::video_ads
