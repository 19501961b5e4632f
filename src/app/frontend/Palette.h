#pragma once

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

}  // namespace app::frontend::palette
