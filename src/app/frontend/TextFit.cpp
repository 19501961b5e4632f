#include "app/frontend/TextFit.h"

#include <algorithm>
#include <cmath>

namespace app::frontend {

int widest_word(SizedFont& font, const std::vector<TextRun>& runs) {
    int widest = 0;
    for (const auto& run : runs) {
        std::size_t i = 0;
        const std::string& text = run.text;
        while (i < text.size()) {
            const std::size_t end = text.find_first_of(" \n\r", i);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            if (stop > i) {
                widest = std::max(widest, text_width(font, text.substr(i, stop - i)));
            }
            i = stop + 1;
        }
    }
    return widest;
}

int side_margin(SizedFont& font, const std::vector<TextRun>& runs, int width, int wanted) {
    const int widest = widest_word(font, runs);
    if (widest > width) {
        return wanted;  // cut between characters at any margin
    }
    return std::clamp((width - widest) / 2, 0, wanted);
}

namespace {

int height_of(SizedFont& font, const std::vector<TextLine>& lines) {
    return font.line_skip() * static_cast<int>(lines.size());
}

}  // namespace

FittedText fit_text(const std::function<SizedFont*(int)>& font_at, const std::vector<TextRun>& runs,
                    int pixel_size, float scale, int max_width, int max_height) {
    FittedText own{font_at(pixel_size), pixel_size, {}};
    if (own.font == nullptr) {
        return own;
    }
    own.lines = wrap_text(*own.font, runs, max_width);
    const int largest = static_cast<int>(std::lround(static_cast<float>(pixel_size) * scale));
    if (largest <= pixel_size) {
        return own;
    }
    // What the text may take: its rectangle, or what it took at its own size when that was more.
    const int height_allowed = std::max(max_height, height_of(*own.font, own.lines));
    const bool words_fitted = widest_word(*own.font, runs) <= max_width;
    auto fits = [&](SizedFont& font, const std::vector<TextLine>& lines) {
        return height_of(font, lines) <= height_allowed &&
               (!words_fitted || widest_word(font, runs) <= max_width);
    };
    // The sizes that fit run from the text's own size up to some size: the largest is searched
    // for, halving the range between a size that fits and one that does not.
    FittedText best = std::move(own);
    int low = pixel_size, high = largest + 1;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        SizedFont* font = font_at(middle);
        if (font == nullptr) {
            high = middle;
            continue;
        }
        auto lines = wrap_text(*font, runs, max_width);
        if (fits(*font, lines)) {
            low = middle;
            best = {font, middle, std::move(lines)};
        } else {
            high = middle;
        }
    }
    return best;
}

}  // namespace app::frontend
