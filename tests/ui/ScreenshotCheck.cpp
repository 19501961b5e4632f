// delvora_ui_check: loose checks of a screenshot of the game window, so that a test can tell a
// drawn screen from a blank or broken one without comparing exact pixels.
//
//   delvora_ui_check FILE CHECK [CHECK...]
//
// Regions are rectangles in layout units of the 1080 × 1920 reference (x, y of the bottom-left
// corner, y up), mapped onto the picture the way the window letterboxes the layout:
//
//   busy                            the picture is not one flat colour
//   colour RRGGBB TOL MIN X Y W H   at least MIN (0..1) of the region's pixels are within TOL of
//   the
//                                   colour on every channel
//   absent RRGGBB TOL MAX X Y W H   at most MAX of the region's pixels are within TOL of the colour
//   text RRGGBB TOL X Y W H         the colour covers some but not most of the region: glyphs drawn
//                                   in it, neither missing nor a filled box
//   glyphs MIN BOXES X Y W H        at least MIN glyphs stand on the region's background (the
//                                   colour most of its pixels have), and exactly BOXES of them are
//                                   empty boxes: a rectangle's outline, hollow inside, the sign a
//                                   font draws for a character it has no glyph for
//
// Prints one line per check and exits 0 when all pass, 1 when one fails, 2 on bad arguments.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/frontend/Letterbox.h"

namespace {

struct Pixel {
    int r, g, b;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

std::optional<Picture> load(const std::string& file) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded == nullptr) {
        std::cerr << "cannot read " << file << ": " << IMG_GetError() << "\n";
        return std::nullopt;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) {
        return std::nullopt;
    }
    Picture picture;
    picture.width = rgb->w;
    picture.height = rgb->h;
    picture.pixels.reserve(static_cast<std::size_t>(rgb->w) * static_cast<std::size_t>(rgb->h));
    for (int y = 0; y < rgb->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgb->pixels) + y * rgb->pitch;
        for (int x = 0; x < rgb->w; ++x) {
            picture.pixels.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2]});
        }
    }
    SDL_FreeSurface(rgb);
    return picture;
}

std::optional<Pixel> parse_colour(const std::string& hex) {
    if (hex.size() != 6) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long v = std::strtol(hex.c_str(), &end, 16);
    if (end != hex.c_str() + 6) {
        return std::nullopt;
    }
    return Pixel{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                 static_cast<int>(v & 0xFF)};
}

// A region in the picture's pixels: columns x0 to x1 and rows y0 to y1, ends excluded.
struct PixelRect {
    int x0, y0, x1, y1;
};

PixelRect to_pixels(const Picture& p, float x, float y, float w, float h) {
    const auto box = app::frontend::Letterbox::fit(p.width, p.height);
    const auto top_left = box.to_window({x, y + h});
    const auto bottom_right = box.to_window({x + w, y});
    return {std::max(0, static_cast<int>(top_left.x)), std::max(0, static_cast<int>(top_left.y)),
            std::min(p.width, static_cast<int>(bottom_right.x)),
            std::min(p.height, static_cast<int>(bottom_right.y))};
}

// The share of the region's pixels within `tolerance` of `colour`.
double coverage(const Picture& p, Pixel colour, int tolerance, float x, float y, float w, float h) {
    const auto [x0, y0, x1, y1] = to_pixels(p, x, y, w, h);
    long hits = 0, total = 0;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const Pixel& q = p.pixels[static_cast<std::size_t>(py * p.width + px)];
            ++total;
            if (std::abs(q.r - colour.r) <= tolerance && std::abs(q.g - colour.g) <= tolerance &&
                std::abs(q.b - colour.b) <= tolerance) {
                ++hits;
            }
        }
    }
    return total > 0 ? static_cast<double>(hits) / static_cast<double>(total) : 0.0;
}

struct GlyphCount {
    int glyphs = 0;
    int boxes = 0;
};

// The glyphs in a region: runs of columns holding ink (pixels far from the region's most common
// colour), told apart by a column without ink. A glyph is an empty box when the outermost two
// rows and columns of its ink are inked along most of their length and its inside is bare.
GlyphCount count_glyphs(const Picture& p, float x, float y, float w, float h) {
    // Plain names, not a structured binding: the lambdas below capture them.
    const PixelRect region = to_pixels(p, x, y, w, h);
    const int x0 = region.x0, y0 = region.y0, x1 = region.x1, y1 = region.y1;
    const auto at = [&p](int px, int py) -> const Pixel& {
        return p.pixels[static_cast<std::size_t>(py * p.width + px)];
    };
    std::map<long, int> colours;
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const Pixel& q = at(px, py);
            ++colours[(long{q.r} << 16) | (long{q.g} << 8) | q.b];
        }
    }
    GlyphCount count;
    if (colours.empty()) {
        return count;
    }
    long most = 0;
    int seen = 0;
    for (const auto& [colour, n] : colours) {
        if (n > seen) {
            most = colour;
            seen = n;
        }
    }
    const Pixel background{static_cast<int>(most >> 16), static_cast<int>((most >> 8) & 0xFF),
                           static_cast<int>(most & 0xFF)};
    const auto ink = [&](int px, int py) {
        const Pixel& q = at(px, py);
        return std::max({std::abs(q.r - background.r), std::abs(q.g - background.g),
                         std::abs(q.b - background.b)}) > 48;
    };
    const auto column_inked = [&](int px) {
        for (int py = y0; py < y1; ++py) {
            if (ink(px, py)) {
                return true;
            }
        }
        return false;
    };
    for (int left = x0; left < x1;) {
        if (!column_inked(left)) {
            ++left;
            continue;
        }
        int right = left;
        while (right + 1 < x1 && column_inked(right + 1)) {
            ++right;
        }
        int top = y1, bottom = y0 - 1;
        for (int py = y0; py < y1; ++py) {
            for (int px = left; px <= right; ++px) {
                if (ink(px, py)) {
                    top = std::min(top, py);
                    bottom = std::max(bottom, py);
                }
            }
        }
        ++count.glyphs;
        const int gw = right - left + 1, gh = bottom - top + 1;
        // The share of a line of pixels, two deep from the edge, that is inked.
        const auto edge_share = [&](bool horizontal, int outer, int inner) {
            const int from = horizontal ? left : top, to = horizontal ? right : bottom;
            int hits = 0;
            for (int i = from; i <= to; ++i) {
                hits += horizontal ? (ink(i, outer) || ink(i, inner))
                                   : (ink(outer, i) || ink(inner, i));
            }
            return static_cast<double>(hits) / static_cast<double>(to - from + 1);
        };
        if (gw >= 5 && gh >= 7) {
            const bool outlined = edge_share(true, top, top + 1) >= 0.7 &&
                                  edge_share(true, bottom, bottom - 1) >= 0.7 &&
                                  edge_share(false, left, left + 1) >= 0.7 &&
                                  edge_share(false, right, right - 1) >= 0.7;
            const int inset_x = std::max(2, gw / 4), inset_y = std::max(2, gh / 4);
            int inside = 0, inked_inside = 0;
            for (int py = top + inset_y; py <= bottom - inset_y; ++py) {
                for (int px = left + inset_x; px <= right - inset_x; ++px) {
                    ++inside;
                    inked_inside += ink(px, py) ? 1 : 0;
                }
            }
            if (outlined && inside > 0 && inked_inside <= inside / 20) {
                ++count.boxes;
            }
        }
        left = right + 1;
    }
    return count;
}

double luma_deviation(const Picture& p) {
    double sum = 0, squares = 0;
    for (const auto& q : p.pixels) {
        const double l = 0.299 * q.r + 0.587 * q.g + 0.114 * q.b;
        sum += l;
        squares += l * l;
    }
    const double n = static_cast<double>(p.pixels.size());
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: delvora_ui_check FILE CHECK [CHECK...]\n";
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    const auto picture = load(argv[1]);
    if (!picture || picture->pixels.empty()) {
        return 1;
    }
    bool all_passed = true;
    auto report = [&](bool passed, const std::string& what) {
        std::cout << (passed ? "pass: " : "FAIL: ") << argv[1] << ": " << what << "\n";
        all_passed = all_passed && passed;
    };
    auto number = [&](std::size_t at) { return std::stof(args.at(at)); };
    for (std::size_t i = 0; i < args.size();) {
        const std::string& check = args[i];
        try {
            if (check == "busy") {
                const double deviation = luma_deviation(*picture);
                report(deviation > 8.0,
                       "busy (brightness deviation " + std::to_string(deviation) + ")");
                i += 1;
            } else if (check == "colour" || check == "absent" || check == "text") {
                const auto colour = parse_colour(args.at(i + 1));
                if (!colour) {
                    std::cerr << "bad colour " << args.at(i + 1) << "\n";
                    return 2;
                }
                const int tolerance = std::stoi(args.at(i + 2));
                const bool is_text = check == "text";
                const std::size_t region = i + (is_text ? 3 : 4);
                const double share =
                    coverage(*picture, *colour, tolerance, number(region), number(region + 1),
                             number(region + 2), number(region + 3));
                const std::string what =
                    check + " #" + args[i + 1] + " covers " + std::to_string(share * 100) + " %";
                if (is_text) {
                    report(share >= 0.003 && share <= 0.7, what + " (want 0.3 to 70 %)");
                    i += 7;
                } else if (check == "absent") {
                    const double maximum = number(i + 3);
                    report(share <= maximum,
                           what + " (want at most " + std::to_string(maximum * 100) + " %)");
                    i += 8;
                } else {
                    const double minimum = number(i + 3);
                    report(share >= minimum,
                           what + " (want at least " + std::to_string(minimum * 100) + " %)");
                    i += 8;
                }
            } else if (check == "glyphs") {
                const int minimum = std::stoi(args.at(i + 1));
                const int boxes = std::stoi(args.at(i + 2));
                const GlyphCount count = count_glyphs(*picture, number(i + 3), number(i + 4),
                                                      number(i + 5), number(i + 6));
                report(count.glyphs >= minimum && count.boxes == boxes,
                       "glyphs: " + std::to_string(count.glyphs) + " drawn, " +
                           std::to_string(count.boxes) + " empty boxes (want at least " +
                           std::to_string(minimum) + ", " + std::to_string(boxes) + " boxes)");
                i += 7;
            } else {
                std::cerr << "unknown check " << check << "\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "check " << check << ": missing or bad numbers\n";
            return 2;
        }
    }
    return all_passed ? 0 : 1;
}
