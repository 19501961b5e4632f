/*
 * Checks URL decoding and form encoding byte by byte. Decoding is lenient: broken escapes stay as
 * written and ill-formed UTF-8 turns into replacement characters, while encoding escapes all but
 * the unreserved bytes. The round trip test joins the two and uses valid UTF-8, as other bytes
 * would not come back.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/text/UrlEncoding.h"

namespace platform::text {
namespace {

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(UrlDecoding, EscapesSpacesAndBrokenEscapes) {
    // In "%%41" the first percent stays and reading goes on right after it, which gives "%A". E2
    // 9C begins a three-byte character that the b cuts off, so both bytes share one replacement;
    // C0 can never begin a character, so C0 AF gives two.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a+b%20c", "a b c"},
        {"a%2fb%2F", "a/b/"},
        {"%4", "%4"},
        {"%%41", "%A"},
        {"50%+off", "50% off"},
        {"%g1%1g", "%g1%1g"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"raw \xC3\xA9", "raw \xC3\xA9"},
        {"%00x", std::string("\0x", 2)},
        // Bytes that are not UTF-8: one replacement per maximal ill-formed part.
        {"%FF", kReplacement},
        {"a%E2%9Cb", "a" + kReplacement + "b"},
        {"%C0%AF", kReplacement + kReplacement},
        {"%ED%A0%80", kReplacement + kReplacement + kReplacement},
        {"%F4%90%80%80", kReplacement + kReplacement + kReplacement + kReplacement},
        {"%E2%9C", kReplacement},
        {"%80%C3", kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_decode(c.text), c.expected) << c.text;
    }
}

TEST(FormEncoding, KeepsOnlyUnreservedBytes) {
    // A space becomes %20, never a plus, although the decoder reads both as a space. Each byte is
    // escaped by itself, so a two-byte letter gives two escapes and even the invalid FF is kept.
    // The zero byte needs an explicit length, or the string would be empty.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"Miner Joe", "Miner%20Joe"},
        {"a+b", "a%2Bb"},
        {"&=?/%#:@", "%26%3D%3F%2F%25%23%3A%40"},
        {"\xC3\xA9", "%C3%A9"},
        {"line\r\n", "line%0D%0A"},
        {std::string("\0", 1), "%00"},
        {"\x7F\xFF", "%7F%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_encode(c.text), c.expected) << c.text;
    }
}

TEST(FormEncoding, DecodingGivesTheTextBack) {
    // The plus and percent signs would be changed by the decoder if the encoder let them through.
    for (const std::string text :
         {"p@ss word+100%", "\xE2\x9C\x93 ok", "a&b=c;d|e", "~tilde_under-score.dot"}) {
        EXPECT_EQ(url_decode(form_encode(text)), text);
    }
}

TEST(FormEncoding, JoinsFieldsInOrder) {
    const std::array<FormField, 3> fields = {{
        {"email", "a@b.c"},
        {"password", "p&ss word"},
        {"version", ""},
    }};
    // A field with an empty value keeps its name and equals sign, and the separators inside values
    // are escaped so they cannot split a field.
    EXPECT_EQ(form_encode_fields(fields), "email=a%40b.c&password=p%26ss%20word&version=");
    EXPECT_EQ(form_encode_fields({}), "");
}

}  // namespace
}  // namespace platform::text
