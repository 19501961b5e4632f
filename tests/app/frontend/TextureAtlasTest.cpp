// Pictures packed into shared pages: each gets room of its own, gives it back when it goes, and is
// drawn with the pixels a texture of its own would give, edges included. The pixel cases draw with
// the window's renderer when there is a display (a virtual one under xvfb-run: Mesa's GL, which
// filters), otherwise with SDL's software renderer into a surface.

#include "app/frontend/TextureAtlas.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace app::frontend {
namespace {

SurfacePtr solid(int w, int h, std::uint32_t argb) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(s.get(), nullptr, argb);
    return s;
}

bool overlap(const SDL_Rect& a, const SDL_Rect& b) {
    // One pixel of border around each: borders may not overlap either.
    return a.x - 1 < b.x + b.w + 1 && b.x - 1 < a.x + a.w + 1 && a.y - 1 < b.y + b.h + 1 &&
           b.y - 1 < a.y + a.h + 1;
}

class TextureAtlasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && *display != '\0' && SDL_Init(SDL_INIT_VIDEO) == 0) {
            window_.reset(SDL_CreateWindow("atlas", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN));
            if (window_) {
                renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
            }
        }
        if (!renderer_) {
            target_ = solid(kSize, kSize, 0);
            renderer_.reset(SDL_CreateSoftwareRenderer(target_.get()));
        }
        ASSERT_TRUE(renderer_) << SDL_GetError();
    }
    void TearDown() override {
        renderer_.reset();
        window_.reset();
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // The window's pixels after drawing `draw` on a grey ground.
    template <typename Draw>
    std::vector<std::uint32_t> drawn(Draw draw) {
        SDL_SetRenderDrawColor(renderer_.get(), 90, 90, 90, 255);
        SDL_RenderClear(renderer_.get());
        draw();
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSize) * kSize);
        SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             kSize * 4);
        return pixels;
    }

    static constexpr int kSize = 96;
    WindowPtr window_;
    SurfacePtr target_;
    RendererPtr renderer_;
};

TEST_F(TextureAtlasTest, PicturesGetRoomOfTheirOwnAndGiveItBack) {
    TextureAtlas atlas(*renderer_,
                       {.page_size = 64, .max_pages = 2, .max_width = 40, .max_height = 30});
    std::vector<TextureAtlas::Slot> slots;
    // Pictures of several sizes until both pages are full.
    const int sizes[][2] = {{10, 6}, {30, 14}, {5, 5}, {40, 30}, {12, 12}, {7, 20}};
    for (int i = 0; i < 40; ++i) {
        const auto picture = solid(sizes[i % 6][0], sizes[i % 6][1], 0xFF000000u | i);
        if (auto slot = atlas.add(*picture)) {
            EXPECT_EQ(slot->region().w, picture->w);
            EXPECT_EQ(slot->region().h, picture->h);
            slots.push_back(std::move(*slot));
        }
    }
    const auto wide = solid(40, 30, 0xFFFFFFFFu);
    for (int i = 0; i < 8; ++i) {
        if (auto slot = atlas.add(*wide)) {
            slots.push_back(std::move(*slot));
        }
    }
    ASSERT_GT(slots.size(), 6u);
    EXPECT_EQ(atlas.pages(), 2);
    for (std::size_t a = 0; a < slots.size(); ++a) {
        const SDL_Rect& r = slots[a].region();
        EXPECT_TRUE(r.x >= 1 && r.y >= 1 && r.x + r.w + 1 <= 64 && r.y + r.h + 1 <= 64);
        for (std::size_t b = a + 1; b < slots.size(); ++b) {
            if (slots[a].texture() == slots[b].texture()) {
                EXPECT_FALSE(overlap(r, slots[b].region())) << a << " and " << b;
            }
        }
    }
    EXPECT_FALSE(atlas.add(*wide)) << "both pages are full";
    EXPECT_FALSE(atlas.add(*solid(41, 4, 0xFFFFFFFFu))) << "wider than an atlas picture may be";
    // Everything given back: the pages hold as many of the largest picture as when new (two
    // shelves of one each), and no further page is made.
    slots.clear();
    for (int i = 0; i < 4; ++i) {
        auto slot = atlas.add(*wide);
        ASSERT_TRUE(slot) << i;
        slots.push_back(std::move(*slot));
    }
    EXPECT_FALSE(atlas.add(*wide));
    EXPECT_EQ(atlas.pages(), 2);
}

TEST_F(TextureAtlasTest, RoomGivenBackIsJoinedForAWiderPicture) {
    TextureAtlas atlas(*renderer_,
                       {.page_size = 64, .max_pages = 1, .max_width = 62, .max_height = 62});
    // One shelf of four narrow pictures, and a second shelf filling the rest of the page.
    std::vector<std::optional<TextureAtlas::Slot>> narrow;
    for (int i = 0; i < 4; ++i) {
        narrow.push_back(atlas.add(*solid(14, 6, 0xFF00FF00u)));
        ASSERT_TRUE(narrow.back());
    }
    auto below = atlas.add(*solid(62, 54, 0xFF0000FFu));
    ASSERT_TRUE(below);
    EXPECT_FALSE(atlas.add(*solid(30, 6, 0xFFFF0000u))) << "the shelf is full";
    narrow[1].reset();
    narrow[2].reset();
    const auto wider = atlas.add(*solid(30, 6, 0xFFFF0000u));
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->region().x, 17) << "in the room of the second and third";
}

// A picture with hard edges beside a neighbour of another colour, drawn scaled and turned: the
// atlas's pixels are those of a texture of its own, so nothing of the neighbour shows at its edges.
TEST_F(TextureAtlasTest, APictureIsDrawnAsFromATextureOfItsOwn) {
    TextureAtlas atlas(*renderer_,
                       {.page_size = 128, .max_pages = 1, .max_width = 64, .max_height = 64});
    // A red square with a clear column on its right, then its green neighbour in the same shelf.
    SurfacePtr picture = solid(10, 10, 0xFFE02020u);
    SDL_Rect clear_column{9, 0, 1, 10};
    SDL_FillRect(picture.get(), &clear_column, 0x00000000u);
    const auto slot = atlas.add(*picture);
    const auto neighbour = atlas.add(*solid(10, 10, 0xFF20E020u));
    ASSERT_TRUE(slot && neighbour);
    ASSERT_EQ(slot->texture(), neighbour->texture());
    const TexturePtr own(SDL_CreateTextureFromSurface(renderer_.get(), picture.get()));
    ASSERT_TRUE(own);

    struct Case {
        const char* name;
        SDL_FRect to;
        double angle;
    };
    const Case cases[] = {
        {"as large", {10, 10, 10, 10}, 0},
        {"magnified and between pixels", {7.5f, 12.25f, 47, 61}, 0},
        {"made smaller", {20, 20, 6.5f, 7}, 0},
        {"turned", {20, 15, 50, 40}, 33},
    };
    for (const auto& c : cases) {
        const auto expected = drawn([&] {
            SDL_RenderCopyExF(renderer_.get(), own.get(), nullptr, &c.to, c.angle, nullptr,
                              SDL_FLIP_NONE);
        });
        const auto actual = drawn([&] {
            SDL_RenderCopyExF(renderer_.get(), slot->texture(), &slot->region(), &c.to, c.angle,
                              nullptr, SDL_FLIP_NONE);
        });
        // Filtering may round a coordinate differently in a larger texture, by a step or two of
        // a channel; the neighbour's green or an unwritten border would be far more.
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(static_cast<int>((expected[i] >> shift) & 0xFF) -
                                                 static_cast<int>((actual[i] >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 2) << c.name;
    }
}

}  // namespace
}  // namespace app::frontend
