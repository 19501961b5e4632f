#pragma once

#include <functional>
#include <vector>

#include "app/frontend/FontChain.h"
#include "app/frontend/TextLayout.h"

namespace app::frontend {

// A text laid out at the size the interface scale gives it.
struct FittedText {
    SizedFont* font = nullptr;  // null when no font opens
    int pixel_size = 0;
    std::vector<TextLine> lines;
};

// Lays out `runs` at `pixel_size` times `scale`, or as near to that as lets the text keep to its
// rectangle (`max_width` × `max_height` pixels): it wraps at spaces, no word is cut that was not
// cut at its own size, and its lines are no taller than the rectangle (or than they were at its
// own size, for a text that overflowed already). It is never drawn smaller than its own size.
// With a scale of 1 this is the text at its own size.
[[nodiscard]] FittedText fit_text(const std::function<SizedFont*(int)>& font_at,
                                  const std::vector<TextRun>& runs, int pixel_size, float scale,
                                  int max_width, int max_height);

// The width in pixels of the widest word of the runs (words end at spaces and line breaks).
[[nodiscard]] int widest_word(SizedFont& font, const std::vector<TextRun>& runs);

// The margin (pixels) a text may keep from each side of its `width` pixels without breaking a
// word that fits the whole width at its own size: at most `wanted`.
[[nodiscard]] int side_margin(SizedFont& font, const std::vector<TextRun>& runs, int width,
                              int wanted);

}  // namespace app::frontend
