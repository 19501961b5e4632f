#include "app/frontend/ContrastMeter.h"

#include <gtest/gtest.h>

#include "app/frontend/Contrast.h"

namespace app::frontend {
namespace {

using platform::Color;

std::uint32_t argb(Color c) {
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// A 40 × 20 picture of one colour.
Pixels filled(Color c) {
    return {40, 20, std::vector<std::uint32_t>(800, argb(c))};
}
void paint(Pixels& p, int left, int top, int right, int bottom, Color c) {
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            p.argb[static_cast<std::size_t>(y) * p.width + x] = argb(c);
        }
    }
}

TEST(ContrastRatio, FollowsTheGuidelinesFormula) {
    EXPECT_NEAR(contrast_ratio({0, 0, 0, 255}, {255, 255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio({255, 255, 255, 255}, {255, 255, 255, 255}), 1.0, 1e-9);
    // The game's gold on black, and mid grey on white (a known 3.95:1 pair).
    EXPECT_NEAR(contrast_ratio({255, 184, 0, 255}, {0, 0, 0, 255}), 12.11, 0.01);
    EXPECT_NEAR(contrast_ratio({128, 128, 128, 255}, {255, 255, 255, 255}), 3.95, 0.01);
    // Lightened colours reach the luminance asked for and keep a light colour as it is.
    const Color dark_purple{98, 0, 250, 255};
    EXPECT_GE(relative_luminance(lightened_to(dark_purple, 0.4)), 0.4);
    EXPECT_EQ(argb(lightened_to({255, 255, 255, 255}, 0.4)), argb({255, 255, 255, 255}));
}

TEST(ContrastMeter, AText_sInkIsItsCommonestStandingOutColour) {
    const Color ground{0, 0, 0, 255}, gold{255, 184, 0, 255}, edge{120, 86, 0, 255};
    Pixels p = filled(ground);
    paint(p, 5, 5, 14, 14, gold);  // a glyph's core
    paint(p, 4, 4, 4, 15, edge);   // its antialiased edge, dimmer
    const PixelBounds box{0, 0, 39, 19};
    const MeasuredContrast m = measure_text(p, box);
    EXPECT_EQ(argb(m.ground), argb(ground));
    EXPECT_EQ(argb(m.ink), argb(gold));
    EXPECT_NEAR(m.ratio, 12.11, 0.05);
    // Nothing drawn in the box: no contrast at all.
    EXPECT_NEAR(measure_text(filled(ground), box).ratio, 1.0, 1e-9);
    // Dark grey on black falls short of 4.5:1.
    Pixels faint = filled(ground);
    paint(faint, 5, 5, 14, 14, {60, 60, 60, 255});
    EXPECT_LT(measure_text(faint, box).ratio, 4.5);
}

TEST(ContrastMeter, AControl_sEdgeIsItsStrongestRingContrast) {
    const Color mine{22, 17, 28, 255}, fill{74, 51, 32, 255};
    const PixelBounds box{10, 5, 29, 14};
    // The plain look: a brown button on the dark mine.
    Pixels plain = filled(mine);
    paint(plain, 10, 5, 29, 14, fill);
    EXPECT_LT(measure_edge(plain, box, 2).ratio, 2.0);
    // Framed dark then light, also when the frame sits a pixel off the box.
    for (const int shift : {0, 1}) {
        Pixels framed = plain;
        paint(framed, 10 + shift, 5 + shift, 29 - shift, 14 - shift, {0, 0, 0, 255});
        paint(framed, 12 + shift, 7 + shift, 27 - shift, 12 - shift, {255, 255, 255, 255});
        paint(framed, 14 + shift, 9 + shift, 25 - shift, 10 - shift, fill);
        EXPECT_NEAR(measure_edge(framed, box, 2).ratio, 21.0, 1e-6) << shift;
    }
}

}  // namespace
}  // namespace app::frontend
