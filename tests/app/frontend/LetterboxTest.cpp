#include "app/frontend/Letterbox.h"

#include <gtest/gtest.h>

#include <ostream>

namespace app::frontend {
namespace {

using platform::Vec2;

struct WindowCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
    int width;
    int height;
    float scale;     // window pixels per layout unit
    float offset_x;  // bar width at the left
    float offset_y;  // bar height at the top
};

// Tall windows get bars above and below, wide ones at the sides, exact ones none.
const WindowCase kWindows[] = {
    {"exact default", 540, 960, 0.5f, 0, 0},
    {"exact reference", 1080, 1920, 1.0f, 0, 0},
    {"tall phone", 540, 1200, 0.5f, 0, 120},
    {"wide desktop", 1920, 1080, 0.5625f, 656.25f, 0},
    {"square", 800, 800, 800.0f / 1920.0f, (800 - 1080 * (800.0f / 1920.0f)) / 2, 0},
};

class LetterboxWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(LetterboxWindows, ScalesToFitAndCentres) {
    const auto& c = GetParam();
    const auto box = Letterbox::fit(c.width, c.height);
    EXPECT_FLOAT_EQ(box.scale, c.scale);
    EXPECT_NEAR(box.offset_x, c.offset_x, 1e-3);
    EXPECT_NEAR(box.offset_y, c.offset_y, 1e-3);
    // The layout's corners land on the inner edges of the bars; y points up in the layout.
    const Vec2 top_left = box.to_window({0, Letterbox::kReferenceHeight});
    const Vec2 bottom_right = box.to_window({Letterbox::kReferenceWidth, 0});
    EXPECT_NEAR(top_left.x, c.offset_x, 1e-3);
    EXPECT_NEAR(top_left.y, c.offset_y, 1e-3);
    EXPECT_NEAR(bottom_right.x, static_cast<float>(c.width) - c.offset_x, 1e-2);
    EXPECT_NEAR(bottom_right.y, static_cast<float>(c.height) - c.offset_y, 1e-2);
}

TEST_P(LetterboxWindows, WindowAndLayoutPointsRoundTrip) {
    const auto& c = GetParam();
    const auto box = Letterbox::fit(c.width, c.height);
    for (const Vec2 layout : {Vec2{0, 0}, Vec2{540, 960}, Vec2{1080, 1920}, Vec2{10.5f, 1700}}) {
        const Vec2 back = box.to_layout(box.to_window(layout));
        EXPECT_NEAR(back.x, layout.x, 1e-2);
        EXPECT_NEAR(back.y, layout.y, 1e-2);
    }
    // The window's centre is the layout's centre.
    const Vec2 centre =
        box.to_layout({static_cast<float>(c.width) / 2, static_cast<float>(c.height) / 2});
    EXPECT_NEAR(centre.x, 540, 1e-2);
    EXPECT_NEAR(centre.y, 960, 1e-2);
    EXPECT_TRUE(Letterbox::inside_layout(centre));
}

TEST_P(LetterboxWindows, PointsInTheBarsFallOutsideTheLayout) {
    const auto& c = GetParam();
    const auto box = Letterbox::fit(c.width, c.height);
    if (c.offset_x > 1) {
        EXPECT_FALSE(Letterbox::inside_layout(box.to_layout({c.offset_x / 2, 100})));
        EXPECT_FALSE(Letterbox::inside_layout(
            box.to_layout({static_cast<float>(c.width) - c.offset_x / 2, 100})));
        EXPECT_TRUE(Letterbox::inside_layout(box.to_layout({c.offset_x + 1, 100})));
    }
    if (c.offset_y > 1) {
        EXPECT_FALSE(Letterbox::inside_layout(box.to_layout({100, c.offset_y / 2})));
        EXPECT_FALSE(Letterbox::inside_layout(
            box.to_layout({100, static_cast<float>(c.height) - c.offset_y / 2})));
        EXPECT_TRUE(Letterbox::inside_layout(box.to_layout({100, c.offset_y + 1})));
    }
    // Beyond the window on every side is never inside.
    for (const Vec2 w : {Vec2{-1, 10}, Vec2{10, -1}, Vec2{static_cast<float>(c.width) + 1, 10},
                         Vec2{10, static_cast<float>(c.height) + 1}}) {
        EXPECT_FALSE(Letterbox::inside_layout(box.to_layout(w))) << w.x << "," << w.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LetterboxWindows, ::testing::ValuesIn(kWindows),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& ch : name) {
                                 if (ch == ' ') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(Letterbox, WindowTopLeftIsLayoutTopLeft) {
    const auto box = Letterbox::fit(540, 960);
    const Vec2 p = box.to_layout({0, 0});
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 1920);
    const Vec2 q = box.to_layout({270, 720});  // a quarter up from the bottom
    EXPECT_FLOAT_EQ(q.x, 540);
    EXPECT_FLOAT_EQ(q.y, 480);
}

}  // namespace
}  // namespace app::frontend
