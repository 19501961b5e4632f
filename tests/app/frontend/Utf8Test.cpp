/*
 * Checks that UTF-8 text is counted, shortened and stepped through by whole characters, whatever
 * their length in bytes, including empty text and the end of a text.
 */
#include "app/frontend/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace app::frontend {
namespace {

// "é" is two bytes, "€" three, "💎" four.
struct Utf8Case {
    const char* text;
    std::size_t characters;
    const char* without_last;
};

const Utf8Case kCases[] = {
    {"", 0, ""},      {"gem", 3, "ge"}, {"café", 4, "caf"},
    {"5 €", 3, "5 "}, {"💎", 1, ""},     {"a💎b€", 4, "a💎b"},
};

TEST(Utf8, CountsAndErasesWholeCharacters) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_length(c.text), c.characters);
        std::string text = c.text;
        erase_last_utf8_character(text);
        EXPECT_EQ(text, c.without_last);
    }
}

TEST(Utf8, StepsFromCharacterToCharacter) {
    // The characters start at bytes 0, 1 and 5, and the text ends at 7: one byte, then four, then
    // two.
    const std::string text = "a💎é";
    EXPECT_EQ(utf8_next(text, 0), 1u);
    EXPECT_EQ(utf8_next(text, 1), 5u);
    EXPECT_EQ(utf8_next(text, 5), 7u);
    EXPECT_EQ(utf8_next(text, 7), 7u);  // the end stays the end
}

}  // namespace
}  // namespace app::frontend
