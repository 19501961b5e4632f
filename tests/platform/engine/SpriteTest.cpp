/*
 * Checks how cut_sprite fits a requested rectangle to the pixels a picture has. Each table row
 * builds a bare Sprite with only a size, asks for a cut and compares the rectangle stored in the
 * result, while the source must stay uncut. The second test covers the inputs that give a null
 * result.
 */
#include "platform/engine/Sprite.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform {
namespace {

TEST(CutSprite, TheCutStaysInsideThePicturesPixels) {
    struct Case {
        const char* what;
        int width, height;       // the picture
        Sprite::Cut wanted;      // x, y, width, height
        int x, y, cut_w, cut_h;  // what is shown
    };
    // Both ends of the rectangle are clamped and the size follows: 400 + 200 passes the right edge
    // at 500, so a width of 100 is left. A y of -5 with height 40 ends at row 35, so 35 rows
    // remain, and a negative width becomes 0.
    const Case cases[] = {
        {"larger picture", 1200, 300, {0, 0, 970, 250, 1, 1}, 0, 0, 970, 250},
        {"exact picture", 970, 250, {0, 0, 970, 250, 1, 1}, 0, 0, 970, 250},
        {"smaller picture shown whole", 300, 100, {0, 0, 970, 250, 1, 1}, 0, 0, 300, 100},
        {"cut past the right edge", 500, 500, {400, 0, 200, 50, 1, 1}, 400, 0, 100, 50},
        {"cut starting outside", 100, 100, {150, 150, 10, 10, 1, 1}, 100, 100, 0, 0},
        {"negative origin and size", 100, 100, {-20, -5, -3, 40, 1, 1}, 0, 0, 0, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = std::make_shared<Sprite>();
        picture->width = c.width;
        picture->height = c.height;
        const SpritePtr cut = cut_sprite(picture, c.wanted);
        ASSERT_NE(cut, nullptr);
        ASSERT_TRUE(cut->cut.has_value());
        EXPECT_EQ(cut->cut->x, c.x);
        EXPECT_EQ(cut->cut->y, c.y);
        EXPECT_EQ(cut->cut->width, c.cut_w);
        EXPECT_EQ(cut->cut->height, c.cut_h);
        EXPECT_EQ(cut->width, c.width) << "the picture keeps its size";
        EXPECT_FALSE(picture->cut.has_value()) << "the downloaded picture is left as it was";
    }
}

TEST(CutSprite, NoPictureOrOneOfUnknownSizeGivesNone) {
    EXPECT_EQ(cut_sprite(nullptr, {}), nullptr);
    EXPECT_EQ(cut_sprite(std::make_shared<Sprite>(), {0, 0, 10, 10, 1, 1}), nullptr);
}

}  // namespace
}  // namespace platform
