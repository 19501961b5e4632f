/*
 * Checks the message body format from both ends: what the writer produces against literal bytes,
 * what the reader accepts or refuses, and the two together in round trips. Integers and doubles
 * are big-endian; text is UTF-8 for the caller but travels as little-endian UTF-16 behind a count
 * of its bytes, and arrays start with a count of elements. The body holds no type marks, so fields
 * must be read in the order they were written. The first failed read ends the use of a reader, as
 * later reads fail too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"

namespace platform::realtime {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncodingCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }
    // A function and not a value, so that one row can make several calls and check how their bytes
    // join up.
    std::function<void(MessageWriter&)> write;
    Bytes expected;
};

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, WritesTheDocumentedBytes) {
    MessageWriter writer;
    GetParam().write(writer);
    // The view from bytes() is copied into a vector so that it can be compared with the expected
    // bytes and printed on a mismatch.
    EXPECT_EQ(Bytes(writer.bytes().begin(), writer.bytes().end()), GetParam().expected);
}

// The count before a text is in bytes of UTF-16, not characters, so "abc" has 6. Numbers put the
// high byte first but text units the low one: the euro sign, U+20AC, becomes AC 20. For U+1F48E,
// subtracting 0x10000 leaves 0xF48E, whose upper bits 0x3D give D83D and lower ten bits 0x8E give
// DC8E. A malformed sequence in these rows becomes one U+FFFD however many bytes it spans, so the
// three bytes of an encoded surrogate still give a count of 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Encoding,
    ::testing::
        Values(EncodingCase{"int_one", [](MessageWriter& w) { w.write_int(1); }, {0, 0, 0, 1}},
               EncodingCase{"int_big_endian",
                            [](MessageWriter& w) { w.write_int(0x01020304); },
                            {1, 2, 3, 4}},
               EncodingCase{"int_minus_one",
                            [](MessageWriter& w) { w.write_int(-1); },
                            {0xFF, 0xFF, 0xFF, 0xFF}},
               EncodingCase{
                   "int_min",
                   [](MessageWriter& w) { w.write_int(std::numeric_limits<std::int32_t>::min()); },
                   {0x80, 0, 0, 0}},
               EncodingCase{"ints_as_one_run",
                            [](MessageWriter& w) {
                                // write_ints puts no count in front: three integers give exactly
                                // 12 bytes, the same as three write_int calls. The reader has to
                                // know the number by other means.
                                const std::int32_t run[] = {1, -1, 0x01020304};
                                w.write_ints(run);
                            },
                            {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
               EncodingCase{"double_one",
                            [](MessageWriter& w) { w.write_double(1.0); },
                            {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
               EncodingCase{"double_minus_two",
                            [](MessageWriter& w) { w.write_double(-2.0); },
                            {0xC0, 0, 0, 0, 0, 0, 0, 0}},
               EncodingCase{"double_tenth",
                            [](MessageWriter& w) { w.write_double(0.1); },
                            {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
               EncodingCase{"text_abc",
                            [](MessageWriter& w) { w.write_string("abc"); },
                            {0, 0, 0, 6, 0x61, 0, 0x62, 0, 0x63, 0}},
               EncodingCase{
                   "text_empty", [](MessageWriter& w) { w.write_string(""); }, {0, 0, 0, 0}},
               EncodingCase{"text_two_byte_utf8",
                            [](MessageWriter& w) { w.write_string("\xC3\xA9"); },  // e acute
                            {0, 0, 0, 2, 0xE9, 0x00}},
               EncodingCase{"text_euro_sign",
                            [](MessageWriter& w) { w.write_string("\xE2\x82\xAC"); },
                            {0, 0, 0, 2, 0xAC, 0x20}},
               EncodingCase{
                   "text_outside_bmp_is_a_surrogate_pair",
                   [](MessageWriter& w) { w.write_string("\xF0\x9F\x92\x8E"); },  // U+1F48E
                   {0, 0, 0, 4, 0x3D, 0xD8, 0x8E, 0xDC}},
               EncodingCase{"text_invalid_utf8_becomes_replacement",
                            [](MessageWriter& w) { w.write_string("a\xFF"); },
                            {0, 0, 0, 4, 0x61, 0, 0xFD, 0xFF}},
               EncodingCase{"text_truncated_utf8_becomes_replacement",
                            [](MessageWriter& w) { w.write_string("\xE2\x82"); },
                            {0, 0, 0, 2, 0xFD, 0xFF}},
               EncodingCase{"text_overlong_utf8_becomes_replacement",
                            [](MessageWriter& w) { w.write_string("\xC0\xAF"); },
                            {0, 0, 0, 2, 0xFD, 0xFF}},
               EncodingCase{"text_encoded_surrogate_becomes_replacement",
                            [](MessageWriter& w) { w.write_string("\xED\xA0\x80"); },
                            {0, 0, 0, 2, 0xFD, 0xFF}},
               EncodingCase{
                   "text_array",
                   [](MessageWriter& w) {
                       // The leading 2 counts elements, and each element then has its own byte
                       // count: 2 for "a" and 0 for the empty text.
                       w.write_string_array({"a", ""});
                   },
                   {0, 0, 0, 2, 0, 0, 0, 2, 0x61, 0, 0, 0, 0, 0}},
               EncodingCase{"empty_text_array",
                            [](MessageWriter& w) { w.write_string_array({}); },
                            {0, 0, 0, 0}},
               EncodingCase{"double_array",
                            [](MessageWriter& w) { w.write_double_array({1.0}); },
                            {0, 0, 0, 1, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
               EncodingCase{
                   "fields_follow_without_padding",
                   [](MessageWriter& w) { w.write_int(7).write_string("x").write_int(-2); },
                   {0, 0, 0, 7, 0, 0, 0, 2, 0x78, 0, 0xFF, 0xFF, 0xFF, 0xFE}}),
    [](const auto& info) { return std::string(info.param.name); });

// One writer can serve for several messages. If take() left old bytes behind, the second body
// would begin with the 5 of the first.
TEST(MessageWriter, TakeHandsTheBodyOverAndStartsAfresh) {
    MessageWriter writer;
    writer.write_int(5);
    const Bytes first = writer.take();
    EXPECT_EQ(first, (Bytes{0, 0, 0, 5}));
    EXPECT_TRUE(writer.bytes().empty());
    writer.write_int(6);
    EXPECT_EQ(Bytes(writer.bytes().begin(), writer.bytes().end()), (Bytes{0, 0, 0, 6}));
}

TEST(MessageRoundTrip, EveryKindReadsBackWhatWasWritten) {
    // These cover empty text, accents, a character that needs a surrogate pair, and 300 letters,
    // whose 600 UTF-16 bytes (0x0258) need more than one byte of the count.
    const std::vector<std::string> texts{"gems", "", "\xC3\xA9l\xC3\xA8ve \xF0\x9F\x92\x8E",
                                         std::string(300, 'x')};
    // Values that a detour through decimal text or float would damage: negative zero, one near the
    // top of the range, the smallest subnormal and infinity. NaN is left out because the loop
    // below compares with ==; it is written and checked on its own.
    const std::vector<double> doubles{
        0.0, -0.0, 1e308, -4.9e-324, 123456.789, std::numeric_limits<double>::infinity()};
    MessageWriter writer;
    // Each call returns the writer, so the chain fixes the field order that the reads below must
    // follow.
    writer.write_int(std::numeric_limits<std::int32_t>::max())
        .write_int(std::numeric_limits<std::int32_t>::min())
        .write_double(2.675)
        .write_string("player@example.org")
        .write_string_array(texts)
        .write_double_array(doubles)
        .write_double(std::numeric_limits<double>::quiet_NaN());
    const Bytes body = writer.take();

    MessageReader reader(body);
    std::int32_t big = 0, small = 0;
    double d = 0;
    std::string email;
    std::vector<std::string> texts_read;
    std::vector<double> doubles_read;
    double nan = 0;
    // The reads are asserted, not merely expected, because each starts where the one before
    // stopped. After a failure the later checks would say nothing.
    ASSERT_TRUE(reader.read_int(big));
    ASSERT_TRUE(reader.read_int(small));
    ASSERT_TRUE(reader.read_double(d));
    ASSERT_TRUE(reader.read_string(email));
    ASSERT_TRUE(reader.read_string_array(texts_read));
    ASSERT_TRUE(reader.read_double_array(doubles_read));
    ASSERT_TRUE(reader.read_double(nan));
    EXPECT_EQ(big, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(small, std::numeric_limits<std::int32_t>::min());
    // Exact equality is right here, since the eight bytes are carried over without any rounding.
    EXPECT_EQ(d, 2.675);
    EXPECT_EQ(email, "player@example.org");
    EXPECT_EQ(texts_read, texts);
    ASSERT_EQ(doubles_read.size(), doubles.size());
    for (std::size_t k = 0; k < doubles.size(); ++k) {
        EXPECT_EQ(doubles_read[k], doubles[k]) << k;
        // Negative zero equals positive zero under ==, so only the sign bit shows whether the sign
        // survived.
        EXPECT_EQ(std::signbit(doubles_read[k]), std::signbit(doubles[k])) << k;
    }
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_FALSE(reader.failed());
}

// How a reader meets a body that was not written by a well-behaved peer.
enum class Read { Int, Double, Text, TextArray, DoubleArray };

struct MalformedCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }
    Bytes body;
    Read read;
};

// Maps a table row to the matching read. The outputs are thrown away because only success or
// failure matters to the caller; whether an output is left alone is tested separately.
bool read_one(MessageReader& reader, Read kind) {
    std::int32_t i = 0;
    double d = 0;
    std::string s;
    std::vector<std::string> ss;
    std::vector<double> ds;
    switch (kind) {
        case Read::Int:
            return reader.read_int(i);
        case Read::Double:
            return reader.read_double(d);
        case Read::Text:
            return reader.read_string(s);
        case Read::TextArray:
            return reader.read_string_array(ss);
        case Read::DoubleArray:
            return reader.read_double_array(ds);
    }
    return false;
}

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, FailsAndStaysFailed) {
    const auto& c = GetParam();
    MessageReader reader(c.body);
    EXPECT_FALSE(read_one(reader, c.read));
    EXPECT_TRUE(reader.failed());
    // A failure drops what is left of the body. The row with a negative text count still has four
    // bytes after the count, yet nothing remains.
    EXPECT_EQ(reader.remaining(), 0u);
    // Sticky: even a read that the rest of the body could satisfy now fails.
    std::int32_t value = 42;
    // The 42 is there to show that a refused read does not touch its output, not even to zero it.
    EXPECT_FALSE(reader.read_int(value));
    EXPECT_EQ(value, 42);
}

// The rows are built so that one rule alone rejects each. The negative text count is -2, so it is
// not odd as well; the odd count of 3 has eight bytes behind it, so it is not short as well. Huge
// counts must be held against the bytes that remain, not trusted for an allocation: 0x7FFFFFFF
// doubles would need about 16 GB. In the truncated text array the first element reads well and the
// second claims 4 bytes with 1 left. The last row has 15 bytes where two doubles need 16.
INSTANTIATE_TEST_SUITE_P(
    Table, Malformed,
    ::testing::Values(
        MalformedCase{"empty_int", {}, Read::Int},
        MalformedCase{"truncated_int", {0, 0, 1}, Read::Int},
        MalformedCase{"truncated_double", {0x3F, 0xF0, 0, 0, 0, 0, 0}, Read::Double},
        MalformedCase{"text_without_count", {0, 0}, Read::Text},
        MalformedCase{"text_negative_count", {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}, Read::Text},
        MalformedCase{"text_odd_count", {0, 0, 0, 3, 0x61, 0, 0x62, 0, 0, 0, 0, 0}, Read::Text},
        MalformedCase{"text_count_over_remaining", {0, 0, 0, 8, 0x61, 0, 0x62, 0}, Read::Text},
        MalformedCase{"text_count_huge", {0x7F, 0xFF, 0xFF, 0xFE, 0x61, 0}, Read::Text},
        MalformedCase{"text_array_negative_count", {0x80, 0, 0, 0}, Read::TextArray},
        MalformedCase{
            "text_array_count_huge", {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, Read::TextArray},
        MalformedCase{"text_array_element_truncated",
                      {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0x61},
                      Read::TextArray},
        MalformedCase{"text_array_element_odd", {0, 0, 0, 1, 0, 0, 0, 1, 0x61, 0}, Read::TextArray},
        MalformedCase{"double_array_negative_count", {0xFF, 0xFF, 0xFF, 0xFF}, Read::DoubleArray},
        MalformedCase{"double_array_count_huge",
                      {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
                      Read::DoubleArray},
        MalformedCase{"double_array_short_by_one_byte",
                      {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                      Read::DoubleArray}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageReader, AFailedReadLeavesItsOutputAndEarlierValuesAlone) {
    MessageWriter writer;
    writer.write_int(9).write_string("keep");
    Bytes body = writer.take();
    // The integer and the text take up 4 + 4 + 8 = 16 bytes, so this single byte is all that is
    // left for an array whose count alone needs four.
    body.push_back(0);  // a truncated third field

    MessageReader reader(body);
    std::int32_t first = 0;
    std::string second;
    ASSERT_TRUE(reader.read_int(first));
    ASSERT_TRUE(reader.read_string(second));
    // Starting with a value shows that a failed read neither clears nor resizes the vector.
    std::vector<double> third{1.5};
    EXPECT_FALSE(reader.read_double_array(third));
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, "keep");
    EXPECT_EQ(third, std::vector<double>{1.5});
}

TEST(MessageReader, ReadsExactlyToTheEndAndThenFails) {
    const Bytes body{0, 0, 0, 1};
    MessageReader reader(body);
    std::int32_t value = 0;
    ASSERT_TRUE(reader.read_int(value));
    EXPECT_EQ(reader.remaining(), 0u);
    // Reaching the end is not an error in itself; only the next read, which finds no bytes, marks
    // the reader as failed. A caller can therefore tell a fully read body from a broken one.
    EXPECT_FALSE(reader.failed());
    EXPECT_FALSE(reader.read_int(value));
    EXPECT_TRUE(reader.failed());
}

// The writer widens and the reader narrows runs of plain ASCII in blocks; a run that ends at,
// before or after a block edge and turns into other characters must write the UTF-16 it stands for
// and read the same, also into a string that held longer text.
TEST(MessageCodec, AsciiRunsOfEveryLengthMeetOtherCharactersAtEveryBlockEdge) {
    // Each tail with the UTF-16 bytes it becomes.
    const std::pair<std::string, Bytes> tails[] = {
        {"", {}},
        {"\xC3\xA9", {0xE9, 0}},
        {"\xE2\x82\xAC t", {0xAC, 0x20, ' ', 0, 't', 0}},
        {"\xF0\x9F\x92\x8E", {0x3D, 0xD8, 0x8E, 0xDC}},
        {"\xFF", {0xFD, 0xFF}},  // not UTF-8: U+FFFD
        {"\n", {'\n', 0}},
    };
    // Run lengths 0 to 19 fall on both sides of 4, 8 and 16, and each is joined to each tail. The
    // empty tail covers text that ends where the run does.
    for (std::size_t run = 0; run <= 19; ++run) {
        for (const auto& [tail, tail_utf16] : tails) {
            const std::string text = std::string(run, 'g') + tail;
            MessageWriter writer;
            // The integer behind the text shows that the reader consumed exactly the counted
            // bytes; one too many or too few would spoil the 7.
            writer.write_string(text).write_int(7);
            const Bytes body = writer.take();
            // The count fits in its lowest byte: the longest case is 19 letters and a six-byte
            // tail, 2 * 19 + 6 = 44.
            Bytes expected{0, 0, 0, static_cast<std::uint8_t>(2 * run + tail_utf16.size())};
            for (std::size_t k = 0; k < run; ++k) {
                expected.insert(expected.end(), {'g', 0});
            }
            expected.insert(expected.end(), tail_utf16.begin(), tail_utf16.end());
            expected.insert(expected.end(), {0, 0, 0, 7});
            EXPECT_EQ(body, expected) << "run " << run;
            MessageReader reader(body);
            // 64 characters are more than any text here, which has at most 24 bytes, so a reader
            // that appended or failed to shorten the string would leave x's behind.
            std::string out(64, 'x');
            std::int32_t after = 0;
            ASSERT_TRUE(reader.read_string(out));
            ASSERT_TRUE(reader.read_int(after));
            // The byte 0xFF is not UTF-8 and was written as U+FFFD, so it reads back as EF BF BD
            // and cannot equal the input. The written bytes were compared above in this case too.
            if (tail != "\xFF") {
                EXPECT_EQ(out, text) << "run " << run;
            }
            EXPECT_EQ(after, 7);
            EXPECT_EQ(reader.remaining(), 0u);
        }
    }
}

struct Utf16Case {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }
    // Only the code units, without a count; the test puts the count in front.
    Bytes utf16le;
    std::string utf8;
};

class Utf16Decoding : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Decoding, ReadsTextsIncludingBrokenSurrogates) {
    const auto& c = GetParam();
    // The writer supplies just the count, and the units are appended raw. write_string could not
    // make these bodies, because it replaces an encoded surrogate before it gets that far.
    MessageWriter prefix;
    prefix.write_int(static_cast<std::int32_t>(c.utf16le.size()));
    Bytes body = prefix.take();
    body.insert(body.end(), c.utf16le.begin(), c.utf16le.end());
    MessageReader reader(body);
    std::string text;
    // A broken surrogate is not a failed read, unlike an odd or oversized count: the text is
    // repaired and the reader goes on.
    ASSERT_TRUE(reader.read_string(text));
    EXPECT_EQ(text, c.utf8);
}

// Each surrogate without its partner becomes one U+FFFD, in UTF-8 EF BF BD, and the unit after it
// is judged afresh: the letter after a lone high one is kept, and a reversed pair gives two
// replacements. One expected text is split into two literals because the letter a is a hex digit
// and would be taken into the escape before it. The NUL case builds its string by length, since
// one made from a literal would stop at the NUL and come out empty.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Decoding,
    ::testing::Values(Utf16Case{"ascii", {0x61, 0, 0x62, 0}, "ab"},
                      Utf16Case{"bmp", {0xE9, 0, 0xAC, 0x20}, "\xC3\xA9\xE2\x82\xAC"},
                      Utf16Case{"pair", {0x3D, 0xD8, 0x8E, 0xDC}, "\xF0\x9F\x92\x8E"},
                      Utf16Case{"lone_high_at_end", {0x61, 0, 0x3D, 0xD8}, "a\xEF\xBF\xBD"},
                      Utf16Case{"lone_high_then_letter",
                                {0x3D, 0xD8, 0x61, 0},
                                "\xEF\xBF\xBD"
                                "a"},
                      Utf16Case{"lone_low", {0x8E, 0xDC}, "\xEF\xBF\xBD"},
                      Utf16Case{
                          "reversed_pair", {0x8E, 0xDC, 0x3D, 0xD8}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf16Case{"nul_kept", {0, 0}, std::string(1, '\0')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::realtime
