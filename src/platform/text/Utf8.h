#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// What the game needs to know of UTF-8 to cut, count and erase typed and drawn texts without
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

// The longest start of the text, in whole characters, that is at most `max_bytes` long.
[[nodiscard]] constexpr std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    while (end > 0 && is_utf8_continuation(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

// The code point of the character that starts at `at`; U+FFFD for a byte that starts none
// (a stray continuation byte, a cut or overlong sequence).
[[nodiscard]] constexpr char32_t utf8_code_point(std::string_view text, std::size_t at) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t end = utf8_next(text, at);
    const std::size_t length = end - at;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t expected = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        expected = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        expected = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        expected = 4;
        value = lead & 0x07;
    }
    if (expected == 0 || length != expected) {
        return kReplacement;
    }
    for (std::size_t i = at + 1; i < end; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[expected] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kReplacement;
    }
    return value;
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

}  // namespace platform::text
