#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app::frontend {

// What the front end needs to know of UTF-8 to cut, count and erase typed and drawn texts without
// splitting a character: a byte is either the first byte of a character or one of its
// continuation bytes (10xxxxxx).
[[nodiscard]] constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The number of characters (not bytes) in the text.
[[nodiscard]] constexpr std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        n += is_utf8_continuation(c) ? 0 : 1;
    }
    return n;
}

// The byte index of the character after the one that starts at `at` (text.size() at the end).
[[nodiscard]] constexpr std::size_t utf8_next(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    ++at;
    while (at < text.size() && is_utf8_continuation(text[at])) {
        ++at;
    }
    return at;
}

// Removes the last character, all of its bytes; nothing when the text is empty.
inline void erase_last_utf8_character(std::string& text) {
    while (!text.empty()) {
        const char c = text.back();
        text.pop_back();
        if (!is_utf8_continuation(c)) {
            break;  // removed the first byte of the character
        }
    }
}

}  // namespace app::frontend
