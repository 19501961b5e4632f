/*
 * Rasterises shapes into a grid of float colours. A shape is a callable that says whether a point
 * is inside; Canvas::paint samples it, asks a second callable for the colour and passes the result
 * to blend, which lays it over the stored pixel. The order of paint calls is therefore the
 * stacking order.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace artgen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1, straight alpha
};

inline Rgba hex(std::uint32_t rgb, float a = 1.0f) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}
// t is not limited to 0..1; values outside it run past the end colours.
inline Rgba mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}
// The target repeats c.a, so only the colour moves and alpha stays.
inline Rgba lighter(Rgba c, float k) {
    return mix(c, {1, 1, 1, c.a}, k);
}
inline Rgba darker(Rgba c, float k) {
    return mix(c, {0, 0, 0, c.a}, k);
}

// A picture drawn with anti-aliased shapes: every shape is a coverage function sampled 4 × 4 per
// pixel.
class Canvas {
  public:
    // Pixels start as transparent black, from the defaults in Rgba.
    Canvas(int width, int height)
        : w_(width), h_(height), px_(static_cast<std::size_t>(width * height)) {}
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }

    // Paints `colour(x, y)` where `inside(x, y)` holds, blending over what is there.
    template <class Inside, class Colour>
    void paint(Inside inside, Colour colour) {
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
                    }
                }
                if (hits > 0) {
                    // The colour is taken once, at the pixel's centre, which can lie just outside
                    // the shape. Coverage then scales alpha: 8 hits of 16 halve it.
                    Rgba c = colour(x + 0.5f, y + 0.5f);
                    c.a *= hits / 16.0f;
                    blend(x, y, c);
                }
            }
        }
    }
    // Does no bounds check: x and y must lie within the picture.
    void blend(int x, int y, Rgba c) {
        Rgba& d = px_[static_cast<std::size_t>(y * w_ + x)];
        const float a = c.a + d.a * (1 - c.a);
        // Leaves the pixel alone when nothing would be visible, and keeps a 0 out of the division
        // below.
        if (a <= 0) {
            return;
        }
        d = {(c.r * c.a + d.r * d.a * (1 - c.a)) / a, (c.g * c.a + d.g * d.a * (1 - c.a)) / a,
             (c.b * c.a + d.b * d.a * (1 - c.a)) / a, a};
    }
    [[nodiscard]] const std::vector<Rgba>& pixels() const { return px_; }

  private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// Shapes as coverage tests.
struct Point {
    float x, y;
};
bool in_polygon(const std::vector<Point>& poly, float x, float y);
// Measures from the nearest point of a core inset by radius, which rounds the corners. Each side
// must be at least 2 * radius long, because std::clamp needs its bounds in order.
inline auto rounded_rect(float l, float t, float r, float b, float radius) {
    return [=](float x, float y) {
        const float cx = std::clamp(x, l + radius, r - radius);
        const float cy = std::clamp(y, t + radius, b - radius);
        return x >= l && x <= r && y >= t && y <= b &&
               (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}
inline auto circle(float cx, float cy, float radius) {
    return [=](float x, float y) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}
inline auto polygon(std::vector<Point> pts) {
    return [pts = std::move(pts)](float x, float y) { return in_polygon(pts, x, y); };
}
// A thick line segment with round ends.
inline auto segment(Point a, Point b, float half_width) {
    // Clamping t to the ends gives the round caps. a and b must differ, or the squared length
    // divides by 0.
    return [=](float x, float y) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float t =
            std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float px = a.x + t * dx - x, py = a.y + t * dy - y;
        return px * px + py * py <= half_width * half_width;
    };
}

bool write_png(const Canvas& canvas, const std::filesystem::path& file, std::string& error);

}  // namespace artgen
