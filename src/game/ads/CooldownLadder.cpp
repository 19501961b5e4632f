/*
 * Walks a ladder's edges upward until one is not below the count: audio count 5 stops at 9, giving
 * 120.
 */
#include "game/ads/CooldownLadder.h"

#include <cstddef>

namespace game {

double cooldown_seconds(const CooldownLadder& ladder, std::int32_t count) {
    for (std::size_t step = 0; step < ladder.up_to.size(); ++step) {
        if (count <= ladder.up_to[step]) {
            return ladder.seconds[step];
        }
    }
    return ladder.seconds.back();
}

}  // namespace game
