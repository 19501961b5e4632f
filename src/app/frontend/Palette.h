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
// How far a control's label keeps from its rectangle's sides, so that its plate leaves the
// control's frame in sight.
[[nodiscard]] inline float text_margin(float box_scale) {
    return 2 * frame_line(box_scale) + kPlatePadding;
}
// Whether the text is a control's label: on the control itself or on its child.
[[nodiscard]] inline bool labels_a_control(const platform::GameObject& text) {
    auto is_control = [](const platform::GameObject* o) {
        return o != nullptr && (o->get_component<platform::Button>() != nullptr ||
                                o->get_component<platform::Toggle>() != nullptr ||
                                o->get_component<platform::InputField>() != nullptr);
    };
    return is_control(&text) || is_control(text.parent());
}
}  // namespace high_contrast

}  // namespace app::frontend::palette
