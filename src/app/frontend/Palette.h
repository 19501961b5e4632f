#pragma once

#include <algorithm>

#include "platform/engine/Components.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace app::frontend::palette {

// The colours the front end draws with of its own (everything else comes from the layouts).

// The bars around the letterboxed layout.
inline constexpr platform::Color kWindowBars{8, 6, 12, 255};
// The dark mine gradient behind the layout where no picture covers it.
inline constexpr platform::Color kBackdropTop{34, 26, 40, 255};
inline constexpr platform::Color kBackdropBottom{14, 10, 18, 255};
// The game's gold: a checked toggle's mark (and the "<color=#FFB800>" of the game's texts).
inline constexpr platform::Color kHighlight{255, 184, 0, 255};
// What a player types into an input field.
inline constexpr platform::Color kTypedText{240, 240, 240, 255};

// The tints of a button's picture: plain, under the pointer, held down, unusable (grey, faded).
inline constexpr platform::Color kButtonPlain{255, 255, 255, 255};
inline constexpr platform::Color kButtonHovered{255, 255, 235, 255};
inline constexpr platform::Color kButtonPressed{190, 190, 190, 255};
inline constexpr platform::Color kButtonUnusable{150, 150, 150, 160};

// A toggle's box is its normal colour darkened by this much.
inline constexpr float kToggleBoxShade = 0.35f;

// The high-contrast look: every text light on a black plate of its own, and every control
// framed by a dark and a light line, so that each stands out on any ground.
namespace high_contrast {
// A text's colour is lightened to at least this luminance: 9:1 on its black plate.
inline constexpr double kTextLuminance = 0.4;
inline constexpr platform::Color kPlate{0, 0, 0, 255};
// The plate reaches this many layout units beyond the glyphs at either end.
inline constexpr float kPlatePadding = 6.0f;
inline constexpr platform::Color kFrameDark{0, 0, 0, 255};
inline constexpr platform::Color kFrameLight{255, 255, 255, 255};
inline constexpr platform::Color kFrameUnusable{170, 170, 170, 255};
// The width of each of a control's two frame lines, in layout units (never under 2 pixels).
inline constexpr float kFrameUnits = 4.0f;
inline constexpr float kFrameLeastPixels = 2.0f;

// The width of a frame line in layout units, in a window of `box_scale` pixels per unit.
[[nodiscard]] inline float frame_line(float box_scale) {
    return box_scale > 0 ? std::max(kFrameUnits, kFrameLeastPixels / box_scale) : kFrameUnits;
}
// The frame line of a control of that size (layout units): thinner on a small control, so that
// its label keeps room, but never under one pixel.
[[nodiscard]] inline float frame_line(float box_scale, platform::Vec2 size) {
    const float least = box_scale > 0 ? 1.0f / box_scale : 1.0f;
    return std::max(least, std::min(frame_line(box_scale), std::min(size.x, size.y) / 16.0f));
}
// How far a text keeps from its rectangle's sides (`side`) and from its top and bottom
// (`depth`), in layout units: a control's label keeps clear of the control's frame (where its
// rectangle comes nearer to the control's edge than the frame and the plate reach); any other
// text keeps nothing.
struct LabelMargins {
    float side = 0;
    float depth = 0;
};
[[nodiscard]] inline LabelMargins label_margins(const platform::GameObject& text, float box_scale) {
    auto is_control = [](const platform::GameObject* o) {
        return o != nullptr && (o->get_component<platform::Button>() != nullptr ||
                                o->get_component<platform::Toggle>() != nullptr ||
                                o->get_component<platform::InputField>() != nullptr);
    };
    const platform::GameObject* control = is_control(&text) ? &text : text.parent();
    if (!is_control(control)) {
        return {};
    }
    const float line = frame_line(box_scale, control->transform().size);
    const float side = 2 * line + kPlatePadding, depth = 2 * line;
    if (control == &text) {
        return {side, depth};
    }
    // The label's rectangle in its control's (both upright, the label unscaled).
    const auto& c = control->transform();
    const auto& t = text.transform();
    const float cl = -c.pivot.x * c.size.x, cb = -c.pivot.y * c.size.y;
    const float x = cl + t.anchor.x * c.size.x + t.position.x - t.pivot.x * t.size.x;
    const float y = cb + t.anchor.y * c.size.y + t.position.y - t.pivot.y * t.size.y;
    const float gap_x = std::min(x - cl, cl + c.size.x - (x + t.size.x));
    const float gap_y = std::min(y - cb, cb + c.size.y - (y + t.size.y));
    return {std::max(0.0f, side - gap_x), std::max(0.0f, depth - gap_y)};
}
}  // namespace high_contrast

}  // namespace app::frontend::palette
