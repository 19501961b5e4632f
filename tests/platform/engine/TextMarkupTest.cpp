/*
 * Runs parse_markup over a table of tagged texts and compares the coloured runs it returns with
 * the expected ones, in order. The same rows drive strip_markup, whose result must equal the run
 * texts joined together, so both functions have to agree on what counts as a tag. A separate test
 * uses a base colour other than white, to show that the caller's colour is really applied.
 */
#include "platform/engine/TextMarkup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kGold{0xFF, 0xB8, 0x00, 255};
constexpr Color kRed{0xFF, 0x00, 0x00, 255};
constexpr Color kGreenHalf{0x00, 0xFF, 0x00, 0x80};

struct MarkupCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const MarkupCase& c, std::ostream* out) { *out << c.name; }
    const char* text;
    std::vector<TextRun> runs;  // with the base colour white
};

// A dropped bold, italic or size tag does not split a run, but a colour tag does, even a stray
// closing one: "a</color>b" gives two white runs. In the row with a five-digit colour the opening
// tag stays as text while its closing tag is still dropped.
const MarkupCase kCases[] = {
    {"plain text is one run", "Mine more gems", {{"Mine more gems", kWhite}}},
    {"empty text has no runs", "", {}},
    {"an amount in gold",
     "You got <color=#FFB800>5</color> gems",
     {{"You got ", kWhite}, {"5", kGold}, {" gems", kWhite}}},
    {"lower-case hex", "<color=#ffb800>x</color>", {{"x", kGold}}},
    {"eight-digit hex carries alpha", "<color=#00FF0080>go</color>", {{"go", kGreenHalf}}},
    {"colours nest and unwind",
     "a<color=#FF0000>b<color=#FFB800>c</color>d</color>e",
     {{"a", kWhite}, {"b", kRed}, {"c", kGold}, {"d", kRed}, {"e", kWhite}}},
    {"an unclosed colour runs to the end", "<color=#FFB800>12 K", {{"12 K", kGold}}},
    {"a stray closing tag is dropped", "a</color>b", {{"a", kWhite}, {"b", kWhite}}},
    {"bold, italic and size tags are dropped",
     "<b>big</b> <i>news</i> <size=40>now</size>",
     {{"big news now", kWhite}}},
    {"unknown tags stay as text", "<u>x</u> 3 < 4 > 2", {{"<u>x</u> 3 < 4 > 2", kWhite}}},
    {"a malformed colour stays as text", "<color=#FFB80>x</color>", {{"<color=#FFB80>x", kWhite}}},
    {"a bad hex digit stays as text", "<color=#FFB8G0>x", {{"<color=#FFB8G0>x", kWhite}}},
    {"an unterminated tag stays as text", "gems <color=#FFB800", {{"gems <color=#FFB800", kWhite}}},
    {"line breaks are kept",
     "one\n<color=#FFB800>two</color>",
     {{"one\n", kWhite}, {"two", kGold}}},
    {"an empty colour span makes no run",
     "a<color=#FFB800></color>b",
     {{"a", kWhite}, {"b", kWhite}}},
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, SplitsIntoColouredRuns) {
    const auto& c = GetParam();
    const auto runs = parse_markup(c.text, kWhite);
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, c.runs[i].text) << "run " << i;
        EXPECT_EQ(runs[i].color, c.runs[i].color) << "run " << i;
    }
    // Stripping keeps exactly the texts of the runs.
    std::string joined;
    // Joins the expected runs, not the parsed ones, so a parsing error cannot hide a matching
    // error in strip_markup.
    for (const auto& run : c.runs) {
        joined += run.text;
    }
    EXPECT_EQ(strip_markup(c.text), joined);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so two rows may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Texts, Markup, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (auto& ch : name) {
        // The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

TEST(MarkupBase, UntaggedTextTakesTheBaseColour) {
    // An alpha other than 255 shows that the base colour is taken over whole.
    const Color base{10, 20, 30, 40};
    const auto runs = parse_markup("a<color=#FFB800>b</color>c", base);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].color, base);
    EXPECT_EQ(runs[1].color, kGold);
    EXPECT_EQ(runs[2].color, base);
}

}  // namespace
}  // namespace platform
