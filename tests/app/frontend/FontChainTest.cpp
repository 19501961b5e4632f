// Which font draws which character: every character of a name in several scripts is drawn as a
// glyph of some font, never as the missing-glyph box, and a text's measured width is what is
// drawn.

#include "app/frontend/FontChain.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace app::frontend {
namespace {

constexpr SDL_Color kWhite{255, 255, 255, 255};

// A code point of the last private-use plane: no font has it, so it is drawn as the box.
constexpr const char* kNoGlyph = "\xF4\x8F\xBF\xBD";

// The pixels of a drawn text, or empty.
std::vector<std::uint32_t> pixels_of(SDL_Surface* surface) {
    std::vector<std::uint32_t> out;
    if (surface == nullptr || SDL_LockSurface(surface) != 0) {
        return out;
    }
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        out.insert(out.end(), row, row + surface->w);
    }
    SDL_UnlockSurface(surface);
    return out;
}

// Whether some pixel has colour (red, green and blue apart), as a colour emoji has.
bool has_colour(SDL_Surface& surface) {
    for (std::uint32_t p : pixels_of(&surface)) {
        const int a = static_cast<int>(p >> 24), r = static_cast<int>((p >> 16) & 0xFF),
                  g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
        if (a > 128 && (std::abs(r - g) > 60 || std::abs(g - b) > 60)) {
            return true;
        }
    }
    return false;
}

class FontChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& file : fonts_.text) {
            if (!std::filesystem::exists(file)) {
                GTEST_SKIP() << "no font at " << file << " (scripts/bootstrap installs it)";
            }
        }
        if (!std::filesystem::exists(fonts_.emoji)) {
            GTEST_SKIP() << "no font at " << fonts_.emoji << " (scripts/bootstrap installs it)";
        }
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        chain_ = std::make_unique<FontChain>(fonts_);
    }
    void TearDown() override {
        chain_.reset();
        if (TTF_WasInit() != 0) {
            TTF_Quit();
        }
    }

    // The window's own fonts.
    FontFiles fonts_ = debian_fonts();
    std::unique_ptr<FontChain> chain_;
};

TEST_F(FontChainTest, EveryCharacterOfANameInAnyScriptIsAGlyphNotTheBox) {
    for (const int size : {14, 44}) {
        SCOPED_TRACE(size);
        SizedFont* font = chain_->at(size);
        ASSERT_NE(font, nullptr);
        const SurfacePtr box = font->render(kNoGlyph, kWhite);
        ASSERT_TRUE(box);
        const auto box_pixels = pixels_of(box.get());
        for (const char* character : {"Z", "ë", "П", "я", "你", "好", "名", "한", "नमस्ते", "ক", "ก",
                                      "ሰ", "ש", "ع", "😀", "💎", "🇬🇧", "👍🏽", "e\xCC\x81"}) {
            SCOPED_TRACE(character);
            const SurfacePtr drawn = font->render(character, kWhite);
            ASSERT_TRUE(drawn);
            EXPECT_NE(pixels_of(drawn.get()), box_pixels);
            EXPECT_EQ(drawn->w, font->width(character));
            EXPECT_EQ(drawn->h, TTF_FontHeight(&font->primary())) << "one line's height";
        }
    }
}

TEST_F(FontChainTest, EmojiAreDrawnInColourAndTextInItsOwnColour) {
    SizedFont* font = chain_->at(40);
    ASSERT_NE(font, nullptr);
    const SurfacePtr emoji = font->render("😀", kWhite);
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(has_colour(*emoji));
    // Scaled to the line: about as wide as the font is high, not the emoji font's large picture.
    EXPECT_LE(emoji->w, 2 * TTF_FontHeight(&font->primary()));

    const SurfacePtr mixed = font->render("Zoë Привет 你好", kWhite);
    ASSERT_TRUE(mixed);
    EXPECT_FALSE(has_colour(*mixed));
    EXPECT_EQ(mixed->w, font->width("Zoë Привет 你好"));
}

// The width of a text is the sum of its parts drawn in different fonts, so wrapping and fitting
// measure what is drawn.
TEST_F(FontChainTest, AMixedTextIsAsWideAsItsPartsInTheirFonts) {
    SizedFont* font = chain_->at(30);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->width("Zoë你好😀"), font->width("Zoë") + font->width("你好") + font->width("😀"));
    EXPECT_GT(font->width("你好"), font->width("你"));
    EXPECT_EQ(font->width(""), 0);
    EXPECT_FALSE(font->render("", kWhite));
}

TEST(FontChainFiles, AMissingFallbackIsLeftOutAndAMissingFirstFontDrawsNothing) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(dejavu)) {
        TTF_Quit();
        GTEST_SKIP() << "no font at " << dejavu;
    }
    {
        FontChain chain({.text = {dejavu, "no-such-font.ttf"}, .emoji = "no-such-emoji.ttf"});
        SizedFont* font = chain.at(20);
        ASSERT_NE(font, nullptr);
        EXPECT_GT(font->width("Zoë 你好"), 0);
        EXPECT_TRUE(font->render("Zoë 你好", kWhite));
    }
    {
        FontChain chain({.text = {"no-such-font.ttf"}, .emoji = {}});
        EXPECT_EQ(chain.at(20), nullptr);
    }
    TTF_Quit();
}

}  // namespace
}  // namespace app::frontend
