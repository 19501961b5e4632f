// delvora-artgen: draws every picture the game loads into assets/Images/ as PNG — original simple
// shapes and gradients: a dark mine, gold accents (#FFB800), a faceted gem, pickaxes by material,
// goblin cards, reward boxes, buttons and charge lights.
//
//   delvora-artgen OUTPUT_DIR      (normally assets/Images)

#include <cmath>
#include <iostream>
#include <numbers>
#include <string>

#include "Canvas.h"

namespace artgen {
namespace {

// Half of a full turn; pickaxe and essence use 2 * kPi as the period when they fold angles.
constexpr float kPi = std::numbers::pi_v<float>;
// Lives at namespace scope, so the drawing lambdas can use it without capturing it; the ones with
// an empty [] depend on that.
const Rgba kGold = hex(0xFFB800);

// The coverage test is true everywhere, so the picture is made entirely by the colour function,
// evaluated once per pixel. Nothing in it is random: the rock and the specks follow from x and y
// alone.
Canvas background() {
    Canvas c(540, 960);
    c.paint([](float, float) { return true; },
            [&](float x, float y) {
                const float t = y / 960.0f;
                Rgba base = mix(hex(0x2A2034), hex(0x0C0910), t);
                // Rock strata and specks of ore.
                const float band = std::sin(y * 0.045f + std::sin(x * 0.02f) * 2.0f);
                // Only the positive half of the wave lightens the rock, so light bands repeat
                // about every 140 rows (2 pi / 0.045). The inner sine shifts them by up to about
                // 44 rows as x changes, which bends them.
                base = mix(base, hex(0x3A2E44), std::max(0.0f, band) * 0.25f);
                const float speck = std::sin(x * 12.9898f + y * 78.233f) * 43758.5453f;
                // The large multiplier makes the fractional part jump from pixel to pixel like
                // noise. Keeping fractions above 0.996 turns roughly one pixel in 250 to gold; a
                // lower threshold means more ore.
                if (speck - std::floor(speck) > 0.996f) {
                    base = mix(base, kGold, 0.7f);
                }
                return base;
            });
    return c;
}

// Layers go from back to front: glow, opaque body, see-through facets, white glint. The three
// facets share the inner corner (256, 190), so moving it means changing all three polygons.
// Between them two parts of the body keep the plain gradient.
Canvas gem(Rgba colour) {
    Canvas c(512, 512);
    const std::vector<Point> outline = {{256, 40},  {430, 160}, {470, 300},
                                        {256, 480}, {42, 300},  {82, 160}};
    // Glow behind the gem.
    c.paint(circle(256, 270, 240), [&](float x, float y) {
        // d is 0 at the centre and 1 at the rim. The squared falloff gives an alpha of 0.35 in the
        // middle, about 0.09 at half the radius and 0 at the rim, so the glow has no visible
        // border.
        const float d = std::hypot(x - 256, y - 270) / 240.0f;
        Rgba g = colour;
        g.a = 0.35f * (1 - d) * (1 - d);
        return g;
    });
    c.paint(polygon(outline), [&](float x, float y) {
        // The light comes from the upper left: x + y is 296 at the top corner and 736 at the
        // bottom one, so t runs from about 0.3 to 0.74 between them.
        return mix(lighter(colour, 0.35f), darker(colour, 0.45f), (x + y) / 1000.0f);
    });
    // Facets: lighter crown, darker pavilion.
    c.paint(polygon({{256, 40}, {430, 160}, {256, 190}, {82, 160}}), [&](float, float) {
        // lighter and darker keep the alpha they are given, so each facet sets its own afterwards;
        // a value below 1 lets the body's gradient show through.
        Rgba f = lighter(colour, 0.55f);
        f.a = 0.8f;
        return f;
    });
    c.paint(polygon({{256, 190}, {470, 300}, {256, 480}}), [&](float, float) {
        Rgba f = darker(colour, 0.35f);
        f.a = 0.7f;
        return f;
    });
    c.paint(polygon({{82, 160}, {256, 190}, {42, 300}}), [&](float, float) {
        Rgba f = lighter(colour, 0.2f);
        f.a = 0.6f;
        return f;
    });
    c.paint(polygon({{150, 90}, {210, 70}, {180, 150}}), [](float, float) {
        return Rgba{1, 1, 1, 0.75f};
    });
    return c;
}

// One pickaxe: name becomes the stem of the PNG's file name, head and handle are 0xRRGGBB colours
// for hex().
struct Material {
    const char* name;
    std::uint32_t head;
    std::uint32_t handle;
};

// main writes one picture per row and also takes row 4, pickaxe_gold_tipped, by its index for the
// cursor. A row inserted or moved above it changes the cursor picture.
const Material kPickaxes[] = {
    {"pickaxe_basic", 0x9AA0A6, 0x7A5230},
    {"pickaxe_wooden", 0xB07A45, 0x6B4423},
    {"pickaxe_stone", 0x7E7E7E, 0x6B4423},
    {"pickaxe_bronze_goblin", 0xCD7F32, 0x4E7A2A},
    {"pickaxe_gold_tipped", 0xFFB800, 0x5A3A20},
    {"pickaxe_emerald_crystal", 0x2ECC71, 0x3C3C3C},
    {"pickaxe_diamond_encrusted", 0xB9F2FF, 0x4A4A5A},
    {"pickaxe_vine", 0x5FAF3A, 0x3E6B22},
    {"pickaxe_dragon_fang", 0xF2E8D0, 0x8B1A1A},
    {"pickaxe_rainbow", 0xFF4FD8, 0x4F7BFF},
    {"pickaxe_frozen", 0x9FE8FF, 0x5C7C8C},
    {"pickaxe_bee", 0xFFD23F, 0x1E1E1E},
    {"pickaxe_goblin_scrap", 0x8C8C6A, 0x6B5B3A},
    {"pickaxe_shadow_void", 0x5B2A86, 0x1A1024},
    {"pickaxe_magma", 0xFF5A1F, 0x2A1A14},
    {"pickaxe_ancient_runic", 0x7FB3A8, 0x4A3A2A},
    {"pickaxe_royal", 0xE5C100, 0x7A1FA2},
    {"pickaxe_obsidian", 0x2B2233, 0x5A4A3A},
    {"pickaxe_bone", 0xEDE3C8, 0x9C8A6A},
    {"pickaxe_firestorm", 0xFF7A00, 0x8B0000},
    {"pickaxe_enjin_premium", 0x7866D5, 0xFFB800},
};

// A handle from the lower left to the upper right, and a curved head across its top end: an arc of
// a circle centred down the handle, thick in the middle and pointed at both tips. Everything stays
// inside the 256 × 256 picture.
Canvas pickaxe(const Material& m) {
    Canvas c(256, 256);
    const Point top{186, 66};
    // y grows downwards, so a negative dy points up. The pair is close to a unit vector, which
    // lets a multiple of it stand for a distance in pixels along the handle.
    const float dx = 136.0f / 180.9f, dy = -122.0f / 180.9f;  // up the handle
    c.paint(segment({50, 188}, top, 11), [&](float x, float) {
        return mix(lighter(hex(m.handle), 0.2f), darker(hex(m.handle), 0.3f), x / 256);
    });
    const float radius = 150;
    // Stepping 150 pixels back from the top end puts the centre near (73, 167), so an arc of that
    // radius crosses the handle about where it ends.
    const Point centre{top.x - dx * radius, top.y - dy * radius};
    const float mid_angle = std::atan2(dy, dx);
    const float reach = 0.95f;  // radians either side of the handle
    c.paint(
        [=](float x, float y) {
            const float d = std::hypot(x - centre.x, y - centre.y);
            float a = std::atan2(y - centre.y, x - centre.x) - mid_angle;
            // atan2 jumps by a full turn at pi, so the difference is folded back into -pi..pi
            // before it is compared. A direction of 3.0 less the handle's -0.73 gives 3.73, which
            // becomes -2.55.
            a = std::remainder(a, 2 * kPi);
            // Leaves before the square root below, whose argument would be negative beyond reach.
            if (std::abs(a) > reach) {
                return false;
            }
            // Half the thickness of the head: 20 pixels on the line of the handle, about 15 half
            // way to a tip and 4 at the tip itself.
            const float half = 4 + 16 * std::sqrt(1 - std::abs(a) / reach);
            return std::abs(d - radius) < half;
        },
        [&](float x, float y) {
            // mix does not limit t, hence the clamp: near the lower tip, at about (220, 200), the
            // sum is 0.95 + 0.18 = 1.13 and is held at 1.
            return mix(lighter(hex(m.head), 0.45f), darker(hex(m.head), 0.3f),
                       std::clamp((y - 10) / 200 + x / 1200, 0.0f, 1.0f));
        });
    // Painted last so that it covers the joint between handle and head.
    c.paint(circle(top.x, top.y, 13), [&](float, float) { return darker(hex(m.head), 0.25f); });
    return c;
}

// Scales a picture down by a whole factor, averaging each block (straight alpha weighted).
Canvas shrink(const Canvas& big, int factor) {
    Canvas small(big.width() / factor, big.height() / factor);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    const Rgba& p = big.pixels()[static_cast<std::size_t>(
                        (y * factor + sy) * big.width() + x * factor + sx)];
                    // Colour is weighted by alpha because untouched pixels are stored as black.
                    // One opaque gold pixel among 15 empty ones comes out as full gold at alpha
                    // 1/16; an unweighted average would give almost black.
                    sum = {sum.r + p.r * p.a, sum.g + p.g * p.a, sum.b + p.b * p.a, sum.a + p.a};
                }
            }
            // A block without paint is skipped, which avoids dividing by 0 and leaves the pixel
            // transparent. On the still empty target, blend simply stores the averaged value.
            if (sum.a > 0) {
                small.blend(x, y,
                            {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a,
                             sum.a / static_cast<float>(factor * factor)});
            }
        }
    }
    return small;
}

// A goblin miner's face for the loading screens, with a gold helmet lamp.
Canvas pioneer() {
    // Order matters: the face covers the inner ends of the ears, and the helmet then covers the
    // top of the face.
    Canvas c(256, 256);
    const Rgba skin = hex(0x5FAF3A);
    c.paint(circle(128, 128, 124), [](float x, float y) {
        const float d = std::hypot(x - 128, y - 128) / 124;
        Rgba g = kGold;
        // A partly covered rim pixel can have its centre just beyond d = 1, which makes this alpha
        // slightly negative; blend drops it because the canvas is still empty there.
        g.a = 0.25f * (1 - d);
        return g;
    });
    c.paint(polygon({{70, 140}, {14, 92}, {88, 118}}), [&](float, float) { return skin; });
    c.paint(polygon({{186, 140}, {242, 92}, {168, 118}}), [&](float, float) { return skin; });
    c.paint(circle(128, 150, 76), [&](float x, float y) {
        return mix(lighter(skin, 0.2f), darker(skin, 0.3f), (x + y) / 520);
    });
    for (const float ex : {100.0f, 156.0f}) {
        c.paint(circle(ex, 140, 12), [](float, float) { return Rgba{1, 0.95f, 0.6f, 1}; });
        c.paint(circle(ex, 142, 5), [](float, float) { return Rgba{0.1f, 0.05f, 0.0f, 1}; });
    }
    c.paint(rounded_rect(98, 184, 158, 192, 4), [](float, float) { return hex(0x2A1A10); });
    // A disc of radius 80 against the face's 76, cut flat at y = 108 to form the brim above the
    // eyes.
    c.paint(
        [](float x, float y) { return circle(128, 118, 80)(x, y) && y < 108; },
        [&](float, float y) { return mix(lighter(kGold, 0.2f), darker(kGold, 0.3f), y / 110); });
    c.paint(circle(128, 70, 14), [](float, float) { return Rgba{1, 1, 0.85f, 1}; });
    return c;
}

// hue is an angle in radians and affects only the shirt; the rest of the card is the same for each
// value.
Canvas goblin_card(float hue) {
    Canvas c(256, 320);
    const Rgba skin = hex(0x5FAF3A);
    // Three cosines about a third of a turn apart, each brought from -1..1 into 0..1. Tier 1 has
    // hue 0.9, which gives about (0.81, 0.68, 0.01), a yellow. Hues 2 pi apart give the same
    // shirt.
    const Rgba shirt{0.5f + 0.5f * std::cos(hue), 0.5f + 0.5f * std::cos(hue - 2.1f),
                     0.5f + 0.5f * std::cos(hue + 2.1f), 1};
    c.paint(rounded_rect(4, 4, 252, 316, 28),
            [&](float, float y) { return mix(hex(0x3A2E4A), hex(0x1A1422), y / 320); });
    c.paint(
        [](float x, float y) {
            // Inside the outer card but outside the inner one leaves a frame 8 pixels wide. The
            // outer rectangle has to match the card painted above, or the gold no longer follows
            // its edge.
            return !rounded_rect(12, 12, 244, 308, 22)(x, y) &&
                   rounded_rect(4, 4, 252, 316, 28)(x, y);
        },
        [&](float, float) { return kGold; });
    // Painted before the head, whose lower edge at y = 198 overlaps the shirt's top at 190, so no
    // gap shows at the neck.
    c.paint(rounded_rect(58, 190, 198, 300, 40), [&](float, float) { return shirt; });
    c.paint(polygon({{62, 120}, {20, 80}, {86, 104}}), [&](float, float) { return skin; });
    c.paint(polygon({{194, 120}, {236, 80}, {170, 104}}), [&](float, float) { return skin; });
    c.paint(circle(128, 130, 68), [&](float x, float y) {
        return mix(lighter(skin, 0.2f), darker(skin, 0.25f), (x + y) / 500);
    });
    c.paint(circle(104, 118, 11), [](float, float) { return Rgba{1, 0.95f, 0.6f, 1}; });
    c.paint(circle(152, 118, 11), [](float, float) { return Rgba{1, 0.95f, 0.6f, 1}; });
    c.paint(circle(104, 120, 5), [](float, float) { return Rgba{0.1f, 0.05f, 0.0f, 1}; });
    c.paint(circle(152, 120, 5), [](float, float) { return Rgba{0.1f, 0.05f, 0.0f, 1}; });
    c.paint(rounded_rect(100, 158, 156, 166, 4), [](float, float) { return hex(0x2A1A10); });
    // A miner's helmet with its lamp.
    c.paint([](float x, float y) { return circle(128, 100, 72)(x, y) && y < 88; },
            [&](float, float) { return hex(0xC89B2C); });
    c.paint(circle(128, 62, 12), [](float, float) { return Rgba{1, 1, 0.8f, 1}; });
    return c;
}

Canvas button(Rgba top, Rgba bottom) {
    Canvas c(360, 120);
    c.paint(rounded_rect(2, 2, 358, 118, 30),
            [&](float, float y) { return mix(top, bottom, y / 120); });
    c.paint(
        [](float x, float y) {
            // The same ring test as on the goblin card, here 6 pixels wide; the outer shape
            // repeats the button's own outline.
            return !rounded_rect(8, 8, 352, 112, 24)(x, y) &&
                   rounded_rect(2, 2, 358, 118, 30)(x, y);
        },
        [&](float, float) { return lighter(top, 0.4f); });
    // The gloss is white at alpha 0.18 over the upper part only. It tints what is already there,
    // so it has to come after the gradient.
    c.paint(rounded_rect(20, 12, 340, 50, 18), [](float, float) { return Rgba{1, 1, 1, 0.18f}; });
    return c;
}

// The plain button every screen uses, as a picture for the buttons whose colour the game tints
// (a blink): one flat colour, square corners, no gloss.
Canvas flat_button() {
    Canvas c(16, 16);
    // Neither function looks at the position, so each pixel gets full coverage and stays opaque
    // right into the corners.
    c.paint([](float, float) { return true; }, [](float, float) { return hex(0x4A3320); });
    return c;
}

Canvas panel() {
    Canvas c(256, 256);
    c.paint(rounded_rect(2, 2, 254, 254, 32), [](float, float y) {
        Rgba p = mix(hex(0x2E2440), hex(0x17111F), y / 256);
        // Slightly see-through, so what lies behind the panel shows faintly; the gold frame
        // painted next is opaque.
        p.a = 0.94f;
        return p;
    });
    c.paint(
        [](float x, float y) {
            return !rounded_rect(7, 7, 249, 249, 27)(x, y) &&
                   rounded_rect(2, 2, 254, 254, 32)(x, y);
        },
        [&](float, float) { return kGold; });
    return c;
}

// Both states share the canvas size and the radius of the core, so one picture can replace the
// other without a shift.
Canvas light(bool on) {
    Canvas c(96, 96);
    const Rgba core = on ? kGold : hex(0x4A4050);
    c.paint(circle(48, 48, 46), [&](float x, float y) {
        const float d = std::hypot(x - 48, y - 48) / 46;
        Rgba g = on ? kGold : hex(0x302838);
        // At alpha 0 the unlit glow leaves no trace: blend returns without touching the empty
        // pixel.
        g.a = on ? (1 - d) * 0.6f : 0.0f;
        return g;
    });
    c.paint(circle(48, 48, 24), [&](float x, float y) {
        // The highlight is centred at (40, 40), up and left of the middle. On the far side the
        // distance reaches about 35, so t rises to about 1.18 and the shade ends a little darker
        // than core; write_png clamps a channel that falls below 0.
        return mix(lighter(core, 0.5f), core, std::hypot(x - 40, y - 40) / 30);
    });
    return c;
}

Canvas reward_box(Rgba colour) {
    Canvas c(256, 256);
    // t is 0 at the top edge of the body and 1 at the bottom, y = 230. The lid overlaps the body
    // by 10 rows and the ribbon crosses both, so body, lid and ribbon must be painted in this
    // order.
    c.paint(rounded_rect(30, 100, 226, 230, 14),
            [&](float, float y) { return mix(colour, darker(colour, 0.4f), (y - 100) / 130); });
    c.paint(rounded_rect(20, 70, 236, 110, 12),
            [&](float, float) { return lighter(colour, 0.25f); });
    c.paint(rounded_rect(112, 70, 144, 230, 4), [&](float, float) { return kGold; });
    c.paint(circle(100, 54, 24), [&](float, float) { return kGold; });
    c.paint(circle(156, 54, 24), [&](float, float) { return kGold; });
    return c;
}

Canvas spark() {
    Canvas c(64, 64);
    c.paint(circle(32, 32, 30), [](float x, float y) {
        const float d = std::hypot(x - 32, y - 32) / 30;
        Rgba g = lighter(kGold, 0.3f);
        // Squaring gathers the light near the centre, with 0.25 left at half the radius, and keeps
        // alpha from going negative at the rim.
        g.a = (1 - d) * (1 - d);
        return g;
    });
    // The corners alternate between 28 and about 8.5 pixels from the centre, which makes a star
    // with four points.
    c.paint(polygon({{32, 4}, {38, 26}, {60, 32}, {38, 38}, {32, 60}, {26, 38}, {4, 32}, {26, 26}}),
            [](float, float) {
                return Rgba{1, 1, 0.85f, 1};
            });
    return c;
}

// The NFT prizes (pictures "Images/" + the prize name). Multiverse Essence: a glowing violet orb
// with a swirl of light inside.
Canvas essence() {
    Canvas c(256, 256);
    c.paint(circle(128, 128, 124), [](float x, float y) {
        const float d = std::hypot(x - 128, y - 128) / 124;
        Rgba g = hex(0xB77CFF);
        g.a = 0.35f * (1 - d);
        return g;
    });
    c.paint(circle(128, 128, 84), [](float x, float y) {
        // Shading is measured from (100, 96), up and left of the orb's centre, close to where the
        // white glint goes later.
        return mix(lighter(hex(0x8A3FFC), 0.4f), darker(hex(0x3A0F7A), 0.2f),
                   std::hypot(x - 100, y - 96) / 150);
    });
    c.paint(
        [](float x, float y) {
            const float d = std::hypot(x - 128, y - 128);
            const float a = std::atan2(y - 128, x - 128);
            // The lit direction turns by one radian for each 18 pixels outwards, and a point is
            // lit within 0.35 radians of it. Folding is needed because a - d / 18 can fall below
            // -pi: at d = 72 and a = -2.2 it is -6.2, which folds to 0.08 and is lit.
            const float swirl = std::remainder(a - d / 18, 2 * kPi);
            return d < 76 && std::abs(swirl) < 0.35f;
        },
        [](float, float) {
            return Rgba{1, 0.9f, 1, 0.55f};
        });
    c.paint(circle(100, 98, 14), [](float, float) { return Rgba{1, 1, 1, 0.7f}; });
    return c;
}

// A goblin king's crown of gold with three red stones.
Canvas goblin_crown() {
    Canvas c(256, 256);
    c.paint(
        polygon({{36, 196}, {36, 90}, {82, 140}, {128, 64}, {174, 140}, {220, 90}, {220, 196}}),
        [](float, float y) { return mix(lighter(kGold, 0.3f), darker(kGold, 0.35f), y / 200); });
    // The band goes over the lower edge of the points, which end at y = 196 inside it.
    c.paint(rounded_rect(30, 188, 226, 222, 8), [](float, float) { return darker(kGold, 0.2f); });
    // The stones share their x with the middle point and the two notches beside it, and end 5
    // pixels above the band.
    for (const float x : {82.0f, 128.0f, 174.0f}) {
        c.paint(circle(x, 170, 13), [](float, float) { return hex(0xD0203A); });
    }
    return c;
}

// A dragon egg: dark scales with an ember glow.
Canvas dragon_egg() {
    Canvas c(256, 256);
    c.paint(
        [](float x, float y) {
            // Two half ellipses of the same width: 112 pixels tall above y = 136 and 92 below,
            // which makes the top slimmer. They meet without a step because ny is 0 on that line
            // in both.
            const float nx = (x - 128) / 84, ny = (y - 136) / (y < 136 ? 112 : 92);
            return nx * nx + ny * ny < 1;
        },
        [](float x, float y) {
            const bool scale =
                std::fmod(x + (static_cast<int>(y / 22) % 2) * 11, 22) < 3 || std::fmod(y, 22) < 3;
            const Rgba base = mix(hex(0xFF5A1F), hex(0x3A0A0A), y / 240);
            return scale ? darker(base, 0.5f) : base;
        });
    return c;
}

// The RectAudio companion picture, 300 × 250: a lamp-lit mine poster with a gem, sound waves and
// a gold frame.
Canvas advert_companion() {
    Canvas c(300, 250);
    c.paint(rounded_rect(0, 0, 300, 250, 18), [](float x, float y) {
        // The divisor fits the far corner: 250 + 300 * 0.3 = 340, so t ends at 1 there.
        return mix(hex(0x3B2A55), hex(0x120C1C), (y + x * 0.3f) / 340.0f);
    });
    c.paint(
        [](float x, float y) {
            return !rounded_rect(8, 8, 292, 242, 14)(x, y) &&
                   rounded_rect(0, 0, 300, 250, 18)(x, y);
        },
        [](float, float) { return kGold; });
    const std::vector<Point> gem_outline = {{95, 60},  {140, 90}, {150, 125},
                                            {95, 185}, {40, 125}, {50, 90}};
    c.paint(polygon(gem_outline), [](float x, float y) {
        return mix(lighter(hex(0x3FD0FF), 0.4f), darker(hex(0x3FD0FF), 0.4f), (x + y) / 330.0f);
    });
    c.paint(polygon({{95, 60}, {140, 90}, {95, 100}, {50, 90}}), [](float, float) {
        return Rgba{1, 1, 1, 0.45f};
    });
    // Three arcs of sound to the right of the gem.
    for (int i = 0; i < 3; ++i) {
        // Radii of 40, 68 and 96, all around (150, 125), the right corner of the gem.
        const float r = 40.0f + 28.0f * static_cast<float>(i);
        c.paint(
            [=](float x, float y) {
                const float d = std::hypot(x - 150, y - 125);
                // x > 165 removes the left side of the ring and the limit on y trims its ends in
                // proportion to r, so the arcs open to the same angle, about 53 degrees up and
                // down. Each is 12 pixels thick.
                return x > 165 && std::abs(d - r) < 6 && std::abs(y - 125) < r * 0.8f;
            },
            [](float, float) { return kGold; });
    }
    return c;
}

// The network banner, 640 × 100: a sponsor's picture, nothing like the game's own art: a warm
// cream card with a green teacup and its steam at the left, room for the sponsor's words (drawn
// over it by the window) at the right.
Canvas advert_banner() {
    Canvas c(640, 100);
    c.paint(rounded_rect(0, 0, 640, 100, 10),
            [](float x, float) { return mix(hex(0xFFF4DC), hex(0xF2D9A6), x / 640.0f); });
    const Rgba leaf = hex(0x3E8E4E);
    // The cup, its handle and its saucer.
    c.paint(rounded_rect(70, 42, 130, 84, 10), [=](float, float y) {
        return mix(lighter(leaf, 0.2f), darker(leaf, 0.2f), (y - 42) / 42.0f);
    });
    c.paint(
        [](float x, float y) {
            // A ring from 7 to 14 pixels around (132, 60), kept only right of x = 128. The cup
            // ends at 130, so the two overlap and no gap opens.
            const float d = std::hypot(x - 132, y - 60);
            return x > 128 && d > 7 && d < 14;
        },
        [=](float, float) { return leaf; });
    c.paint(rounded_rect(56, 84, 146, 92, 4), [](float, float) { return hex(0xB98A4E); });
    // Three curls of steam.
    for (int i = 0; i < 3; ++i) {
        const float x0 = 84.0f + 16.0f * static_cast<float>(i);
        c.paint(
            [=](float x, float y) {
                // The centre line sways 4 pixels to each side of x0, and one full wave takes about
                // 25 rows, nearly the height of the curl. The curl stops at y = 38, just above the
                // cup's rim at 42.
                return y > 12 && y < 38 && std::abs(x - (x0 + 4 * std::sin(y / 4.0f))) < 2.2f;
            },
            [](float, float) { return hex(0xB7A58A); });
    }
    return c;
}

// The IconAudio icon, 160 × 160: a round gold badge with a speaker.
Canvas advert_icon() {
    Canvas c(160, 160);
    c.paint(circle(80, 80, 78), [](float x, float y) {
        return mix(lighter(kGold, 0.3f), darker(kGold, 0.35f), (x + y) / 320.0f);
    });
    // Covers all but the outer 12 pixels of the gold disc, which remain as the badge's rim.
    c.paint(circle(80, 80, 66),
            [](float, float y) { return mix(hex(0x3B2A55), hex(0x1A1024), y / 160.0f); });
    c.paint(polygon({{46, 66}, {66, 66}, {92, 44}, {92, 116}, {66, 94}, {46, 94}}),
            [](float, float) { return kGold; });
    for (int i = 0; i < 2; ++i) {
        const float r = 20.0f + 14.0f * static_cast<float>(i);
        c.paint(
            [=](float x, float y) {
                const float d = std::hypot(x - 92, y - 80);
                // Built like the sound arcs of advert_companion, with radii of 20 and 34 around
                // the speaker's mouth and a thickness of 8 pixels.
                return x > 98 && std::abs(d - r) < 4 && std::abs(y - 80) < r * 0.75f;
            },
            [](float, float) { return kGold; });
    }
    return c;
}

}  // namespace
}  // namespace artgen

// Exit codes are 2 for a wrong argument count, 1 when at least one picture could not be written
// and 0 otherwise.
int main(int argc, char** argv) {
    using namespace artgen;
    if (argc != 2) {
        std::cerr << "usage: delvora-artgen OUTPUT_DIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Creates missing parent directories too, and accepts a directory that already exists. This
    // has to come before the first save, because write_png only opens files.
    std::filesystem::create_directories(out);
    int failures = 0;
    // A failed picture is reported and counted but does not stop the run, so the remaining ones
    // are still attempted. Names are given without the extension; an existing file of the same
    // name is replaced.
    auto save = [&](const Canvas& c, const std::string& name) {
        std::string error;
        if (!write_png(c, out / (name + ".png"), error)) {
            std::cerr << error << "\n";
            ++failures;
        }
    };
    save(background(), "background_mine");
    save(gem(hex(0x3FD0FF)), "gem");
    save(gem(hex(0xFF3B5C)), "gem_red");
    for (const auto& m : kPickaxes) {
        save(pickaxe(m), m.name);
    }
    // Steps of 0.9 radians go once round the colours in about seven tiers, so tiers 1, 8 and 15
    // have nearly the same shirt.
    for (int tier = 1; tier <= 19; ++tier) {
        save(goblin_card(static_cast<float>(tier) * 0.9f), "goblin_c" + std::to_string(tier));
    }
    save(goblin_card(4.0f), "Goblin_Cart_small");
    save(goblin_card(5.2f), "Goblin_Drill_small");
    save(goblin_card(6.4f), "Goblin_Drill_Squad_small");
    save(button(kGold, hex(0xC07800)), "button_gold");
    save(button(hex(0x6200FA), hex(0x4300A9)), "button_purple");
    save(button(hex(0x2E9B3E), hex(0x046A04)), "button_green");
    save(button(hex(0x5A5060), hex(0x302838)), "button_grey");
    save(panel(), "panel");
    save(light(true), "charge_on");
    save(light(false), "charge_off");
    save(reward_box(hex(0xC8C8C8)), "rewardBoxCommon_Default");
    save(reward_box(hex(0x046A04)), "rewardBoxUncommon_Default");
    save(spark(), "spark");
    save(essence(), "essence");
    save(goblin_crown(), "goblin_crown");
    save(dragon_egg(), "dragon_egg");
    // The 256-pixel drawing is averaged down to 64 × 64, so the cursor keeps the same shape as the
    // full-size pickaxe.
    save(shrink(pickaxe(kPickaxes[4]), 4), "cursor_pickaxe");
    // The pictures the layouts name: the title screen's gem, the loading goblin and a plain button.
    save(gem(hex(0x3FD0FF)), "title_gem");
    save(pioneer(), "pioneer");
    save(button(hex(0x6A4A2E), hex(0x3E2A1A)), "button");
    save(flat_button(), "button_flat");
    // What the audio adverts show while they play.
    save(advert_companion(), "advert_companion");
    save(advert_icon(), "advert_icon");
    save(advert_banner(), "advert_banner");
    std::cout << "delvora-artgen: pictures written to " << out.string() << "\n";
    return failures == 0 ? 0 : 1;
}
