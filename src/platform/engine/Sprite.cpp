#include "platform/engine/Sprite.h"

#include <algorithm>

namespace platform {

SpritePtr cut_sprite(const SpritePtr& picture, PixelRect wanted) {
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        return nullptr;
    }
    const int left = std::clamp(wanted.x, 0, picture->width);
    const int top = std::clamp(wanted.y, 0, picture->height);
    const int right = std::clamp(wanted.x + std::max(0, wanted.width), left, picture->width);
    const int bottom = std::clamp(wanted.y + std::max(0, wanted.height), top, picture->height);
    auto cut = std::make_shared<Sprite>(*picture);
    cut->cut = PixelRect{left, top, right - left, bottom - top};
    cut->width = right - left;
    cut->height = bottom - top;
    return cut;
}

}  // namespace platform
