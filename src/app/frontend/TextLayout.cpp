#include "app/frontend/TextLayout.h"

#include <algorithm>

#include "app/frontend/Utf8.h"

namespace app::frontend {

namespace {

// The byte length of the longest start of `word`, cut at a character boundary, that fits; at least
// one character.
std::size_t longest_prefix_that_fits(SizedFont& font, const std::string& word, int max_width) {
    std::size_t best = 0;
    for (std::size_t i = utf8_next(word, 0); i <= word.size() && i > best; i = utf8_next(word, i)) {
        const int w = text_width(font, word.substr(0, i));
        if (w > max_width && best > 0) {
            break;
        }
        best = i;
        if (w > max_width || i == word.size()) {
            break;
        }
    }
    return best;
}

}  // namespace

int text_width(SizedFont& font, const std::string& text) {
    return font.width(text);
}

std::vector<TextLine> wrap_text(SizedFont& font, const std::vector<TextRun>& runs, int max_width) {
    std::vector<TextLine> lines(1);
    int line_width = 0;
    for (const auto& run : runs) {
        // Texts written on other systems end their lines with "\r\n": the "\n" breaks the line
        // and a carriage return is never drawn, so "\r\n" is one break and a lone "\r" nothing.
        std::string text = run.text;
        std::erase(text, '\r');
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '\n') {
                lines.emplace_back();
                line_width = 0;
                ++i;
                continue;
            }
            // A word with the spaces before it.
            std::size_t j = i;
            while (j < text.size() && text[j] == ' ') {
                ++j;
            }
            while (j < text.size() && text[j] != ' ' && text[j] != '\n') {
                ++j;
            }
            std::string word = text.substr(i, j - i);
            int w = text_width(font, word);
            if (line_width > 0 && line_width + w > max_width) {
                lines.emplace_back();
                line_width = 0;
                word.erase(0, std::min(word.size(), word.find_first_not_of(' ')));
                w = text_width(font, word);
            }
            // A word wider than a whole line (a wallet address) is cut between characters.
            while (w > max_width && line_width == 0) {
                const std::size_t cut = longest_prefix_that_fits(font, word, max_width);
                if (cut == 0 || cut >= word.size()) {
                    break;
                }
                const std::string head = word.substr(0, cut);
                lines.back().push_back({head, run.color, text_width(font, head)});
                lines.emplace_back();
                word.erase(0, cut);
                w = text_width(font, word);
            }
            if (!word.empty()) {
                lines.back().push_back({word, run.color, w});
                line_width += w;
            }
            i = j;
        }
    }
    return lines;
}

std::string fit_end(SizedFont& font, std::string text, std::string_view tail, int max_width) {
    const std::string after(tail);
    while (!text.empty() && text_width(font, text + after) > max_width) {
        text.erase(0, utf8_next(text, 0));
    }
    return text;
}

}  // namespace app::frontend
