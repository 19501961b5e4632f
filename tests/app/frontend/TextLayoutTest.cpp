// How texts are cut into lines, measured with the window's font.

#include "app/frontend/TextLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/Utf8.h"

namespace app::frontend {
namespace {

const std::filesystem::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr platform::Color kWhite{255, 255, 255, 255};

// Each test gets its own font chain: googletest makes a new fixture object per test, and SetUp and
// TearDown run around it.
class TextLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A machine without this font skips the tests and does not fail them. The skip leaves
        // SetUp before TTF_Init, yet TearDown still runs, hence its check of TTF_WasInit.
        if (!std::filesystem::exists(kFont)) {
            GTEST_SKIP() << "no font at " << kFont;
        }
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        chain_ = std::make_unique<FontChain>(FontFiles{.text = {kFont}, .emoji = {}});
        font_ = chain_->at(20);
        ASSERT_NE(font_, nullptr) << TTF_GetError();
    }
    void TearDown() override {
        // The chain goes first, because fonts have to be closed while SDL_ttf is still
        // initialised.
        chain_.reset();
        if (TTF_WasInit() != 0) {
            TTF_Quit();
        }
    }

    // The lines' texts, each line's pieces joined.
    std::vector<std::string> lines_of(const std::string& text, int max_width) {
        std::vector<std::string> out;
        // The whole text goes in as one white run. Joining the pieces means the cases compare only
        // where lines are cut, not how a line is split.
        for (const auto& line : wrap_text(*font_, {{text, kWhite}}, max_width)) {
            std::string joined;
            for (const auto& piece : line) {
                joined += piece.text;
            }
            out.push_back(joined);
        }
        return out;
    }

    std::unique_ptr<FontChain> chain_;
    // Obtained from chain_ and never freed here; not to be used once chain_ is reset.
    SizedFont* font_ = nullptr;
};

TEST_F(TextLayoutTest, BreaksAtLineBreaksAndBetweenWords) {
    struct Case {
        const char* text;
        int max_width;
        std::vector<std::string> lines;
    };
    // At a width of 1000 only line breaks cut, so n breaks give n + 1 lines: "one\n\ntwo" has two
    // and gives three, the middle one empty.
    const Case cases[] = {
        {"Mine more gems", 1000, {"Mine more gems"}},
        {"", 1000, {""}},
        {"one\ntwo", 1000, {"one", "two"}},
        {"one\n\ntwo", 1000, {"one", "", "two"}},
        {"trailing\n", 1000, {"trailing", ""}},
        // A "\r\n" is one break, a lone "\r" nothing.
        {"one\r\ntwo", 1000, {"one", "two"}},
        {"one\r\n\r\ntwo", 1000, {"one", "", "two"}},
        {"one\rtwo", 1000, {"onetwo"}},
        {"\r", 1000, {""}},
        {"Mine\r\nmore gems\r\n", 1000, {"Mine", "more gems", ""}},
        // Too narrow for two words: each on its own line, the spaces before it dropped.
        {"Mine   more gems", 70, {"Mine", "more", "gems"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.max_width);
        EXPECT_EQ(lines_of(c.text, c.max_width), c.lines);
    }
}

TEST_F(TextLayoutTest, CarriageReturnsTakeNoRoom) {
    // Wrapped at a width where "Mine more" just fits: a carriage return neither widens a line
    // nor breaks one, also where it ends one colour's run and the line break starts the next.
    const int max_width = text_width(*font_, "Mine more");
    const auto plain = wrap_text(*font_, {{"Mine more gems\nnow", kWhite}}, max_width);
    const auto with_returns = wrap_text(
        *font_, {{"Mi\rne more\r gems\r", kWhite}, {"\nnow", {255, 184, 0, 255}}}, max_width);
    // Has to stop the test on a mismatch, as the loop below indexes both results by the size of
    // plain.
    ASSERT_EQ(with_returns.size(), plain.size());
    // Text and width are summed over each line, since two runs may be split into other pieces than
    // one run.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        std::string a, b;
        int width_a = 0, width_b = 0;
        for (const auto& piece : plain[i]) {
            a += piece.text;
            width_a += piece.width;
        }
        for (const auto& piece : with_returns[i]) {
            b += piece.text;
            width_b += piece.width;
        }
        EXPECT_EQ(b, a);
        EXPECT_EQ(width_b, width_a) << a;
    }
}

TEST_F(TextLayoutTest, CutsAWordWiderThanALineBetweenCharacters) {
    // Without a space there is no word break to use, and the characters take one, two or four
    // bytes, so a cut counted in bytes could split one.
    const std::string address = "0x💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎💎éééééééééé";
    const int max_width = 60;
    const auto lines = wrap_text(*font_, {{address, kWhite}}, max_width);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 1u);
        const auto& piece = line.front();
        EXPECT_LE(piece.width, max_width) << piece.text;
        EXPECT_EQ(piece.width, text_width(*font_, piece.text));
        // Every piece is whole characters.
        ASSERT_FALSE(piece.text.empty());
        // Checking first bytes is enough: the pieces join to the whole text, so where one starts
        // on a character the one before ended on a whole one.
        EXPECT_FALSE(is_utf8_continuation(piece.text.front())) << piece.text;
        joined += piece.text;
    }
    EXPECT_EQ(joined, address);
}

TEST_F(TextLayoutTest, ATooLongTypedTextShowsItsEnd) {
    const std::string typed = "someone.with.a.long.address@example.com";
    // The width includes the "|", which fit_end must leave room for though its result omits it.
    const int max_width = text_width(*font_, "example.com|");
    EXPECT_EQ(fit_end(*font_, typed, "|", max_width), "example.com");
    EXPECT_EQ(fit_end(*font_, "short", "|", 1000), "short");
    // One pixel holds no character, so nothing is left.
    EXPECT_EQ(fit_end(*font_, "ééé", "", 1), "");
}

}  // namespace
}  // namespace app::frontend
