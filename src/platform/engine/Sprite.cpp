/*
 * Narrows a picture to a clipped rectangle by copying its Sprite and setting the cut, leaving the
 * shared original as it was.
 */
#include "platform/engine/Sprite.h"

#include <algorithm>

namespace platform {

SpritePtr cut_sprite(const SpritePtr& picture, Sprite::Cut wanted) {
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        return nullptr;
    }
    // With a width of 100, x = 90 and width = 20 give left 90, right 100, width 10.
    const int left = std::clamp(wanted.x, 0, picture->width);
    const int bottom = std::clamp(wanted.y, 0, picture->height);
    const int right = std::clamp(wanted.x + std::max(0, wanted.width), left, picture->width);
    const int top = std::clamp(wanted.y + std::max(0, wanted.height), bottom, picture->height);
    auto cut = std::make_shared<Sprite>(*picture);
    wanted.x = left;
    wanted.y = bottom;
    wanted.width = right - left;
    wanted.height = top - bottom;
    cut->cut = wanted;
    return cut;
}

}  // namespace platform
