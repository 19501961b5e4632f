#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/frontend/FontChain.h"
#include "app/frontend/TextMarkup.h"

namespace app::frontend {

// A piece of one line of text in one colour, with its width in pixels in the font it was
// measured with.
struct TextPiece {
    std::string text;
    platform::Color colour;
    int width = 0;
};
using TextLine = std::vector<TextPiece>;

// The width in pixels of a UTF-8 text in the font.
[[nodiscard]] int text_width(SizedFont& font, const std::string& text);

// Splits runs into lines that fit `max_width` pixels, breaking at spaces and at "\n" ("\r\n" is
// one break, a lone "\r" is nothing). A word wider than a whole line is cut between characters.
[[nodiscard]] std::vector<TextLine> wrap_text(SizedFont& font, const std::vector<TextRun>& runs,
                                              int max_width);

// The end of `text` that fits `max_width` pixels with `tail` after it, cut at a character
// boundary: a field too narrow for what was typed shows its end, where the caret is.
[[nodiscard]] std::string fit_end(SizedFont& font, std::string text, std::string_view tail,
                                  int max_width);

}  // namespace app::frontend
