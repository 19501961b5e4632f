#pragma once

#include <algorithm>

#include "platform/engine/Math.h"

namespace app::frontend {

// The layouts use a 1080 × 1920 portrait reference with y pointing up. A window of another size
// shows it scaled to fit and centred, with bars on the long side.
struct Letterbox {
    static constexpr float kReferenceWidth = 1080.0f;
    static constexpr float kReferenceHeight = 1920.0f;

    float scale = 1.0f;     // window pixels per layout unit
    float offset_x = 0.0f;  // window pixels left of the layout
    float offset_y = 0.0f;  // window pixels above the layout

    [[nodiscard]] static Letterbox fit(int window_width, int window_height) {
        Letterbox box;
        box.scale = std::min(static_cast<float>(window_width) / kReferenceWidth,
                             static_cast<float>(window_height) / kReferenceHeight);
        box.offset_x = (static_cast<float>(window_width) - kReferenceWidth * box.scale) / 2.0f;
        box.offset_y = (static_cast<float>(window_height) - kReferenceHeight * box.scale) / 2.0f;
        return box;
    }
    // Layout units (origin bottom-left, y up) to window pixels (origin top-left, y down).
    [[nodiscard]] platform::Vec2 to_window(platform::Vec2 layout) const {
        return {offset_x + layout.x * scale, offset_y + (kReferenceHeight - layout.y) * scale};
    }
    // Window pixels to layout units; points in the bars fall outside 0..1080 × 0..1920.
    [[nodiscard]] platform::Vec2 to_layout(platform::Vec2 window) const {
        return {(window.x - offset_x) / scale, kReferenceHeight - (window.y - offset_y) / scale};
    }
    [[nodiscard]] static bool inside_layout(platform::Vec2 layout) {
        return layout.x >= 0 && layout.y >= 0 && layout.x <= kReferenceWidth &&
               layout.y <= kReferenceHeight;
    }
};

}  // namespace app::frontend
