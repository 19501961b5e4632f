/*
 * Turns marked-up text into coloured runs in one pass from left to right. Plain characters gather
 * in a buffer, and a stack holds the open colours with the base at the bottom. A colour tag closes
 * the buffered run before it changes the stack; stripping is the same parse with the colours
 * ignored.
 */
#include "platform/engine/TextMarkup.h"

#include <optional>

namespace platform {

namespace {

std::optional<Color> parse_hex_colour(std::string_view hex) {
    // These two lengths keep every later read in range. "#FFB800" gives 255, 184, 0 and full
    // alpha; nine characters carry their own alpha.
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') {
        return std::nullopt;
    }
    auto byte = [&](std::size_t at) -> int {
        int v = 0;
        for (std::size_t i = at; i < at + 2; ++i) {
            const char c = hex[i];
            v *= 16;
            if (c >= '0' && c <= '9') {
                v += c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v += c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v += c - 'A' + 10;
            } else {
                return -1;
            }
        }
        return v;
    };
    Color colour;
    const int r = byte(1), g = byte(3), b = byte(5), a = hex.size() == 9 ? byte(7) : 255;
    if (r < 0 || g < 0 || b < 0 || a < 0) {
        return std::nullopt;
    }
    colour.r = static_cast<std::uint8_t>(r);
    colour.g = static_cast<std::uint8_t>(g);
    colour.b = static_cast<std::uint8_t>(b);
    colour.a = static_cast<std::uint8_t>(a);
    return colour;
}

bool is_dropped_tag(std::string_view tag) {
    return tag == "<b>" || tag == "</b>" || tag == "<i>" || tag == "</i>" || tag == "</size>" ||
           tag.starts_with("<size=");
}

}  // namespace

std::vector<TextRun> parse_markup(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    std::vector<Color> stack{base};
    std::string current;
    // Takes the colour on top of the stack, so it has to run before a push or pop.
    auto flush = [&] {
        if (!current.empty()) {
            runs.push_back({std::move(current), stack.back()});
            current.clear();
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const auto close = text.find('>', i);
            if (close != std::string_view::npos) {
                const auto tag = text.substr(i, close - i + 1);
                if (tag.starts_with("<color=")) {
                    // Drops the 7 characters of "<color=" and the final '>': a 15-character tag
                    // leaves the 7 of "#FFB800". An unreadable colour falls through and the tag
                    // stays as text.
                    if (auto c = parse_hex_colour(tag.substr(7, tag.size() - 8))) {
                        flush();
                        stack.push_back(*c);
                        i = close + 1;
                        continue;
                    }
                } else if (tag == "</color>") {
                    flush();
                    // A surplus closing tag is dropped, but the base colour is never popped.
                    if (stack.size() > 1) {
                        stack.pop_back();
                    }
                    i = close + 1;
                    continue;
                } else if (is_dropped_tag(tag)) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only one character is taken, so a real tag after a stray '<' is still found.
        current += text[i++];
    }
    flush();
    return runs;
}

std::string strip_markup(std::string_view text) {
    std::string out;
    for (const auto& run : parse_markup(text, {})) {
        out += run.text;
    }
    return out;
}

}  // namespace platform
