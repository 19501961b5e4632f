#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frontend/SdlHandles.h"

namespace app::frontend {

// The font files texts are drawn with: the text fonts, first to last, and one for emoji.
struct FontFiles {
    std::vector<std::filesystem::path> text;
    std::filesystem::path emoji;
};

// Debian's fonts, installed by scripts/bootstrap: DejaVu Sans (Latin, Greek, Cyrillic, Arabic,
// Hebrew, Georgian, Armenian), Noto Sans CJK (Chinese, Japanese, Korean), the Noto Sans fonts
// of the scripts of South and South-East Asia and Ethiopia, and Noto Color Emoji.
[[nodiscard]] FontFiles debian_fonts();

// The fonts at one pixel size. Each character is drawn in the first text font that has a glyph
// for it, and a pictograph in the emoji font first, so a name in any script shows its letters
// rather than empty boxes; what no font has is the first font's missing-glyph box. A font of
// fixed-size pictures (colour emoji) is scaled to the line. Fonts other than the first are opened
// when a text first needs them.
class SizedFont {
  public:
    // `files` in the order they are tried, the emoji font (if any) at `emoji`; the first font
    // is open already.
    SizedFont(std::vector<std::filesystem::path> files, std::optional<std::size_t> emoji,
              FontPtr first, int pixel_size);

    [[nodiscard]] TTF_Font& primary() const { return *first_; }
    [[nodiscard]] int line_skip() const;
    // The width in pixels of a UTF-8 text as render() draws it.
    [[nodiscard]] int width(std::string_view text);
    // The text drawn in one colour (colour emoji keep their own), the first font's height;
    // null for an empty text or when SDL cannot render it.
    [[nodiscard]] SurfacePtr render(std::string_view text, SDL_Color colour);

  private:
    // A stretch of the text drawn in one face.
    struct Run {
        std::size_t face = 0;
        std::string text;
    };
    struct Opened {
        FontPtr font;
        bool tried = false;
        bool fixed_size = false;  // pictures of one size, scaled to the line
        float scale = 1.0f;       // to the first font's height, for a fixed-size face
    };
    [[nodiscard]] std::vector<Run> runs(std::string_view text);
    // The face a character is drawn in (0 when none has it).
    [[nodiscard]] std::size_t face_for(char32_t code_point, bool pictograph);
    TTF_Font* open(std::size_t face);
    [[nodiscard]] int run_width(const Run& run);

    std::vector<std::filesystem::path> faces_;
    std::optional<std::size_t> emoji_;
    std::vector<Opened> opened_;
    FontPtr first_;
    int pixel_size_;
};

// The fonts at every pixel size the renderer asks for, opened once each.
class FontChain {
  public:
    explicit FontChain(FontFiles files);
    // Null when the first text font cannot be opened; sizes are clamped to what the renderer
    // draws.
    SizedFont* at(int pixel_size);

  private:
    std::vector<std::filesystem::path> files_;
    std::optional<std::size_t> emoji_;
    std::map<int, std::unique_ptr<SizedFont>> sizes_;  // null where the first font did not open
};

}  // namespace app::frontend
