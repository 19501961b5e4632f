#include "app/frontend/FontChain.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/frontend/Utf8.h"

namespace app::frontend {

namespace {

// Characters that belong to the one before them and are drawn in its font, so that the shaper
// sees whole sequences: joiners and variation selectors of emoji, skin tones, keycaps, tag
// characters of flags, and combining marks.
bool joins_previous(char32_t c) {
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x20E3 ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x0300 && c <= 0x036F) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Pictographs shown as emoji: the planes' emoji blocks (faces, objects, flags' letters), and
// any character asked for as emoji with the variation selector U+FE0F after it.
bool is_pictograph(char32_t c, char32_t next) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || next == 0xFE0F;
}

bool provides(TTF_Font* font, char32_t c) {
    return font != nullptr && TTF_GlyphIsProvided32(font, static_cast<Uint32>(c)) != 0;
}

// One ARGB8888 pixel, premultiplied by its alpha while colours are summed.
struct Sum {
    std::uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
    void add(std::uint32_t p) {
        const std::uint64_t alpha = p >> 24;
        a += alpha;
        r += ((p >> 16) & 0xFF) * alpha;
        g += ((p >> 8) & 0xFF) * alpha;
        b += (p & 0xFF) * alpha;
        ++n;
    }
    [[nodiscard]] std::uint32_t average() const {
        if (n == 0 || a == 0) {
            return 0;
        }
        const auto channel = [this](std::uint64_t sum) {
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(255, (sum + a / 2) / a));
        };
        const auto alpha = static_cast<std::uint32_t>((a + n / 2) / n);
        return (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
};

// Draws `src` into the w × h rectangle of `dst` at (x, y), each target pixel the average of the
// source pixels under it (a picture shrunk this way keeps its edges smooth). Both surfaces are
// ARGB8888; what falls outside `dst` is left out.
void shrink_into(SDL_Surface& src, SDL_Surface& dst, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || src.w <= 0 || src.h <= 0 || SDL_LockSurface(&src) != 0) {
        return;
    }
    if (SDL_LockSurface(&dst) != 0) {
        SDL_UnlockSurface(&src);
        return;
    }
    const auto pixel = [](SDL_Surface& s, int px, int py) -> std::uint32_t& {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) +
                                                py * s.pitch)[px];
    };
    for (int dy = std::max(0, -y); dy < h && y + dy < dst.h; ++dy) {
        const int sy0 = dy * src.h / h;
        const int sy1 = std::max(sy0 + 1, (dy + 1) * src.h / h);
        for (int dx = std::max(0, -x); dx < w && x + dx < dst.w; ++dx) {
            const int sx0 = dx * src.w / w;
            const int sx1 = std::max(sx0 + 1, (dx + 1) * src.w / w);
            Sum sum;
            for (int sy = sy0; sy < sy1; ++sy) {
                for (int sx = sx0; sx < sx1; ++sx) {
                    sum.add(pixel(src, sx, sy));
                }
            }
            pixel(dst, x + dx, y + dy) = sum.average();
        }
    }
    SDL_UnlockSurface(&dst);
    SDL_UnlockSurface(&src);
}

SurfacePtr as_argb(SurfacePtr surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
        return surface;
    }
    return SurfacePtr(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

}  // namespace

FontFiles debian_fonts() {
    FontFiles fonts{.text = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
                    .emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};
    for (const char* script :
         {"Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Tamil", "Telugu", "Kannada",
          "Malayalam", "Sinhala", "Thai", "Lao", "Khmer", "Myanmar", "Ethiopic"}) {
        fonts.text.push_back(std::filesystem::path("/usr/share/fonts/truetype/noto") /
                             (std::string("NotoSans") + script + "-Regular.ttf"));
    }
    return fonts;
}

SizedFont::SizedFont(std::vector<std::filesystem::path> faces, std::optional<std::size_t> emoji,
                     FontPtr first, int pixel_size)
    : faces_(std::move(faces)),
      emoji_(emoji),
      opened_(faces_.size()),
      first_(std::move(first)),
      pixel_size_(pixel_size) {
    opened_.front().tried = true;
}

int SizedFont::line_skip() const {
    return TTF_FontLineSkip(first_.get());
}

TTF_Font* SizedFont::open(std::size_t face) {
    if (face == 0) {
        return first_.get();
    }
    Opened& opened = opened_[face];
    if (!opened.tried) {
        opened.tried = true;
        const std::string file = faces_[face].string();
        opened.font.reset(TTF_OpenFont(file.c_str(), pixel_size_));
        if (!opened.font) {
            spdlog::warn("font {} could not be opened: {}", file, TTF_GetError());
            return nullptr;
        }
        // A font of fixed-size pictures answers every size with the same height.
        TTF_Font* font = opened.font.get();
        const int height = TTF_FontHeight(font);
        TTF_SetFontSize(font, pixel_size_ + 8);
        opened.fixed_size = TTF_FontHeight(font) == height;
        TTF_SetFontSize(font, pixel_size_);
        if (opened.fixed_size) {
            opened.scale = static_cast<float>(TTF_FontHeight(first_.get())) /
                           static_cast<float>(std::max(1, height));
        }
    }
    return opened.font.get();
}

std::size_t SizedFont::face_for(char32_t c, bool pictograph) {
    if (pictograph && emoji_ && provides(open(*emoji_), c)) {
        return *emoji_;
    }
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (i != emoji_ && provides(open(i), c)) {
            return i;
        }
    }
    if (emoji_ && provides(open(*emoji_), c)) {
        return *emoji_;
    }
    return 0;  // the first font's missing-glyph box
}

std::vector<SizedFont::Run> SizedFont::runs(std::string_view text) {
    if (faces_.size() == 1 ||
        std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        return {{0, std::string(text)}};  // the first font has every letter of plain ASCII
    }
    std::vector<Run> runs;
    bool after_joiner = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = utf8_next(text, at);
        const char32_t c = utf8_code_point(text, at);
        const char32_t following = next < text.size() ? utf8_code_point(text, next) : 0;
        const std::string_view character = text.substr(at, next - at);
        if (!runs.empty() && (after_joiner || joins_previous(c))) {
            runs.back().text += character;
        } else {
            const std::size_t face = face_for(c, is_pictograph(c, following));
            if (runs.empty() || runs.back().face != face) {
                runs.push_back({face, {}});
            }
            runs.back().text += character;
        }
        after_joiner = c == 0x200D;
        at = next;
    }
    return runs;
}

int SizedFont::run_width(const Run& run) {
    TTF_Font* font = open(run.face);
    int w = 0, h = 0;
    if (font == nullptr || TTF_SizeUTF8(font, run.text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return opened_[run.face].fixed_size
               ? static_cast<int>(std::lround(static_cast<float>(w) * opened_[run.face].scale))
               : w;
}

int SizedFont::width(std::string_view text) {
    int total = 0;
    for (const auto& run : runs(text)) {
        total += run_width(run);
    }
    return total;
}

SurfacePtr SizedFont::render(std::string_view text, SDL_Color colour) {
    if (text.empty()) {
        return nullptr;
    }
    const auto pieces = runs(text);
    if (pieces.size() == 1 && pieces.front().face == 0) {
        return SurfacePtr(
            TTF_RenderUTF8_Blended(first_.get(), pieces.front().text.c_str(), colour));
    }
    // Each run drawn in its own font and put beside the one before, on the first font's baseline.
    std::vector<int> widths;
    int total = 0;
    for (const auto& run : pieces) {
        widths.push_back(run_width(run));
        total += widths.back();
    }
    SurfacePtr line(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, total),
                                                   std::max(1, TTF_FontHeight(first_.get())), 32,
                                                   SDL_PIXELFORMAT_ARGB8888));
    if (!line) {
        return nullptr;
    }
    SDL_FillRect(line.get(), nullptr, 0);
    const int baseline = TTF_FontAscent(first_.get());
    int x = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Run& run = pieces[i];
        TTF_Font* font = open(run.face);
        SurfacePtr drawn =
            font ? as_argb(SurfacePtr(TTF_RenderUTF8_Blended(font, run.text.c_str(), colour)))
                 : nullptr;
        if (drawn) {
            if (opened_[run.face].fixed_size) {
                const float scale = opened_[run.face].scale;
                const int y =
                    baseline -
                    static_cast<int>(std::lround(static_cast<float>(TTF_FontAscent(font)) * scale));
                shrink_into(*drawn, *line, x, y, widths[i],
                            static_cast<int>(std::lround(static_cast<float>(drawn->h) * scale)));
            } else {
                // Copied, not blended: the line's pixels are still clear, and blending onto clear
                // pixels would darken the edges of the letters.
                SDL_SetSurfaceBlendMode(drawn.get(), SDL_BLENDMODE_NONE);
                SDL_Rect from{0, 0, std::min(drawn->w, widths[i]), drawn->h};
                SDL_Rect to{x, baseline - TTF_FontAscent(font), from.w, from.h};
                SDL_BlitSurface(drawn.get(), &from, line.get(), &to);
            }
        }
        x += widths[i];
    }
    return line;
}

FontChain::FontChain(FontFiles files) {
    // A fallback that is not there is left out (the first font is kept, so that its absence is
    // reported where texts are drawn).
    const auto add = [this](const std::filesystem::path& file) {
        if (file.empty()) {
            return false;
        }
        if (!files_.empty() && !std::filesystem::exists(file)) {
            spdlog::warn("font {} is missing, its characters are not drawn", file.string());
            return false;
        }
        files_.push_back(file);
        return true;
    };
    for (const auto& file : files.text) {
        add(file);
    }
    if (add(files.emoji)) {
        emoji_ = files_.size() - 1;
    }
}

SizedFont* FontChain::at(int pixel_size) {
    pixel_size = std::clamp(pixel_size, 6, 200);
    if (auto it = sizes_.find(pixel_size); it != sizes_.end()) {
        return it->second.get();
    }
    std::unique_ptr<SizedFont> sized;
    if (files_.empty()) {
        spdlog::error("no font to draw texts with");
    } else if (FontPtr first{TTF_OpenFont(files_.front().string().c_str(), pixel_size)}) {
        sized = std::make_unique<SizedFont>(files_, emoji_, std::move(first), pixel_size);
    } else {
        spdlog::error("font {} could not be opened: {}", files_.front().string(), TTF_GetError());
    }
    return sizes_.emplace(pixel_size, std::move(sized)).first->second.get();
}

}  // namespace app::frontend
