// What the renderer puts into pixels: texts follow the rotation of the objects above them. Drawn
// with SDL's software renderer into a surface, so no display is needed.

#include "app/frontend/SceneRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/RecyclingList.h"
#include "platform/time/Clock.h"

namespace app::frontend {
namespace {

// The font the window uses; the package that ships it is a dependency of the build.
const std::filesystem::path kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const FontFiles kFonts{.text = {kFont}, .emoji = {}};

// The box around the bright pixels (the white text; the backdrop is dark).
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    [[nodiscard]] int width() const { return right - left + 1; }
    [[nodiscard]] int height() const { return bottom - top + 1; }
    [[nodiscard]] bool any() const { return right >= 0; }
};

class SceneRendererTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 960;

    SceneRendererTest() : engine_(clock_, {.data_dir = ::testing::TempDir()}) {}

    void SetUp() override {
        if (!std::filesystem::exists(kFont)) {
            GTEST_SKIP() << "no font at " << kFont;
        }
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        scene_ = std::make_unique<SceneRenderer>(*renderer_, kFonts);
    }
    void TearDown() override {
        scene_.reset();
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (surface_ != nullptr) {
            SDL_FreeSurface(surface_);
        }
        if (TTF_WasInit() != 0) {
            TTF_Quit();
        }
    }

    // A canvas holding a turned holder with a long one-line white label in it.
    void build_label(float holder_rotation, float label_rotation) {
        auto& canvas = engine_.create_object("Canvas");
        canvas.add_component<platform::Canvas>();
        canvas.transform().size = {1080, 1920};
        auto& holder = engine_.create_object("Holder", &canvas);
        holder.transform().size = {900, 900};
        holder.transform().rotation = holder_rotation;
        auto& label = engine_.create_object("Label", &holder);
        label.transform().size = {800, 120};
        label.transform().rotation = label_rotation;
        auto& text = label.add_component<platform::Text>();
        text.text = "MMMMMMMM";
        text.font_size = 80;
    }

    // Draws a frame and returns its pixels.
    std::vector<std::uint32_t> draw_pixels() {
        scene_->draw(engine_, Letterbox::fit(kWidth, kHeight), {});
        SDL_RenderFlush(renderer_);
        std::vector<std::uint32_t> out;
        out.reserve(static_cast<std::size_t>(kWidth) * kHeight);
        const auto* pixels = static_cast<const std::uint8_t*>(surface_->pixels);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * surface_->pitch);
            out.insert(out.end(), row, row + kWidth);
        }
        return out;
    }

    // A canvas with one white label in the middle of the screen.
    platform::Text& build_text(const std::string& shown) {
        auto& canvas = engine_.create_object("Canvas");
        canvas.add_component<platform::Canvas>();
        canvas.transform().size = {1080, 1920};
        auto& label = engine_.create_object("Label", &canvas);
        label.transform().size = {900, 600};
        auto& text = label.add_component<platform::Text>();
        text.text = shown;
        text.font_size = 80;
        return text;
    }

    Ink draw() {
        scene_->draw(engine_, Letterbox::fit(kWidth, kHeight), {});
        SDL_RenderFlush(renderer_);
        Ink ink;
        const auto* pixels = static_cast<const std::uint8_t*>(surface_->pixels);
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + y * surface_->pitch);
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t red = (row[x] >> 16) & 0xFF;
                if (red > 200) {
                    ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x),
                           std::max(ink.bottom, y)};
                }
            }
        }
        return ink;
    }

    platform::ManualClock clock_;
    platform::Engine engine_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
};

TEST_F(SceneRendererTest, TextsTurnWithTheirParents) {
    struct Case {
        float holder;
        float label;
        bool lying;  // the line of text runs across the screen
    };
    const Case cases[] = {
        {0, 0, true}, {90, 0, false}, {0, -90, false}, {45, 45, false}, {180, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holder << " + " << c.label);
        for (auto* root : engine_.roots()) {
            engine_.destroy(*root);  // an empty scene for each case
        }
        engine_.step();
        build_label(c.holder, c.label);
        const Ink ink = draw();
        ASSERT_TRUE(ink.any());
        if (c.lying) {
            EXPECT_GT(ink.width(), 2 * ink.height());
        } else {
            EXPECT_GT(ink.height(), 2 * ink.width());
        }
        // Whichever way it turns, the label stays centred on the screen.
        EXPECT_NEAR((ink.left + ink.right) / 2.0, kWidth / 2.0, 6.0);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, kHeight / 2.0, 6.0);
    }
}

TEST_F(SceneRendererTest, CarriageReturnsAreNeitherDrawnNorGaps) {
    struct Case {
        const char* with_returns;
        const char* plain;
    };
    const Case cases[] = {
        {"Gems\r\nmore", "Gems\nmore"},
        {"Gems\r\n\r\nmore\r\n", "Gems\n\nmore\n"},
        {"Ge\rms", "Gems"},
        {"<color=#FFB800>Gems\r</color>\nmore", "<color=#FFB800>Gems</color>\nmore"},
    };
    platform::Text& text = build_text("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        text.text = c.plain;
        const auto expected = draw_pixels();
        text.text = c.with_returns;
        EXPECT_TRUE(draw_pixels() == expected);
    }
}

TEST_F(SceneRendererTest, NothingIsDrawnUnderAnOpaquePictureOverTheWholeWindow) {
    // An opaque picture of 4 × 4 pixels, stretched over whatever it is given.
    const auto file = std::filesystem::path(::testing::TempDir()) / "opaque.png";
    {
        SurfacePtr pixels(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(pixels.get(), nullptr, SDL_MapRGBA(pixels->format, 30, 90, 60, 255));
        ASSERT_EQ(IMG_SavePNG(pixels.get(), file.string().c_str()), 0) << IMG_GetError();
    }
    auto opaque = std::make_shared<platform::Sprite>();
    opaque->file = file;
    struct Case {
        const char* name;
        platform::Vec2 size;
        std::uint8_t alpha;
        bool hides;
    };
    const Case cases[] = {
        {"opaque over the whole window", {1080, 1920}, 255, true},
        {"see-through", {1080, 1920}, 200, false},
        {"short of the edges", {1060, 1920}, 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* root : engine_.roots()) {
            engine_.destroy(*root);
        }
        engine_.step();
        auto& canvas = engine_.create_object("Canvas");
        canvas.add_component<platform::Canvas>();
        canvas.transform().size = {1080, 1920};
        auto& under = engine_.create_object("Under", &canvas);
        under.transform().size = {400, 400};
        under.add_component<platform::Image>().color = {255, 0, 0, 255};
        auto& cover = engine_.create_object("Cover", &canvas);
        cover.transform().size = c.size;
        auto& image = cover.add_component<platform::Image>();
        image.sprite = opaque;
        image.color.a = c.alpha;
        build_text("over it");
        draw_pixels();
        std::vector<std::uint64_t> keys;
        for (const auto& e : scene_->drawn().elements()) {
            keys.push_back(e.key);
        }
        ASSERT_EQ(keys.size(), c.hides ? 2u : 4u);  // the backdrop and Under come first when shown
        EXPECT_EQ(keys[keys.size() - 2], cover.id());
    }
}

// Only the part of a picture that is not fully transparent is drawn (a software renderer shades
// every pixel of what it is given), and the window shows exactly what the whole picture shows: a
// 64 × 64 picture holding one opaque 16 × 16 block, drawn at its own size on whole pixels, beside
// the block alone drawn where it lies in the picture.
TEST_F(SceneRendererTest, APictureIsDrawnFromThePartThatShows) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    // The block's columns 8..23 and rows 40..55 from the top, in two colours.
    auto save = [&](const char* name, int size, int left, int top) {
        SurfacePtr pixels(
            SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(pixels.get(), nullptr, SDL_MapRGBA(pixels->format, 200, 40, 40, 0));
        const SDL_Rect block{left, top, 16, 16};
        SDL_FillRect(pixels.get(), &block, SDL_MapRGBA(pixels->format, 30, 200, 90, 255));
        const SDL_Rect half{left, top, 8, 16};
        SDL_FillRect(pixels.get(), &half, SDL_MapRGBA(pixels->format, 250, 220, 40, 255));
        const auto file = dir / name;
        EXPECT_EQ(IMG_SavePNG(pixels.get(), file.string().c_str()), 0) << IMG_GetError();
        auto sprite = std::make_shared<platform::Sprite>();
        sprite->file = file;
        return sprite;
    };
    const auto margined = save("margined.png", 64, 8, 40);
    const auto block = save("block.png", 16, 0, 0);
    // The window is half the layout's size: 128 layout units are 64 pixels. Centred, the picture
    // covers pixels 238..301 across and 448..511 down; the block lies 8 and 40 pixels into it.
    struct Case {
        const char* name;
        float fill;
    };
    const Case cases[] = {{"whole", 1.0f}, {"filled to its middle", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw_one = [&](const platform::SpritePtr& sprite, platform::Vec2 size,
                            platform::Vec2 position, float fill) {
            for (auto* root : engine_.roots()) {
                engine_.destroy(*root);
            }
            engine_.step();
            auto& canvas = engine_.create_object("Canvas");
            canvas.add_component<platform::Canvas>();
            canvas.transform().size = {1080, 1920};
            auto& picture = engine_.create_object("Picture", &canvas);
            picture.transform().size = size;
            picture.transform().position = {position.x, position.y, 0};
            auto& image = picture.add_component<platform::Image>();
            image.sprite = sprite;
            image.fill_amount = fill;
            return draw_pixels();
        };
        const auto drawn = draw_one(margined, {128, 128}, {0, 0}, c.fill);
        const auto& elements = scene_->drawn().elements();
        ASSERT_EQ(elements.size(), 2u);  // the backdrop and the picture
        const PixelBounds bounds = elements[1].bounds;
        // The block and a pixel of filtering margin round it, a pixel more for rounding.
        EXPECT_GE(bounds.left, 238 + 8 - 3);
        EXPECT_LE(bounds.right, 238 + 8 + 16 + 2);
        EXPECT_GE(bounds.top, 448 + 40 - 3);
        EXPECT_LE(bounds.bottom, 448 + 40 + 16 + 2);
        // The block alone, its centre 16 pixels (32 units) left of and 16 pixels (32 units) below
        // the picture's; a fill to the picture's middle shows all of the block.
        const auto expected = draw_one(block, {32, 32}, {-32, -32}, 1.0f);
        EXPECT_TRUE(drawn == expected);
    }
}

// A scene where most things keep still, so that frames come from the cached layer: a backdrop
// picture, a card with a label, a check box, a price that changes, and a counter that changes
// every frame. Each change below must show in the very next frame exactly as a renderer that
// never cached anything draws it.
class CachedLayerTest : public SceneRendererTest {
  protected:
    struct Scene {
        platform::GameObject* card = nullptr;
        platform::Image* card_image = nullptr;
        platform::Text* label = nullptr;
        platform::Toggle* toggle = nullptr;
        platform::GameObject* counter = nullptr;
        platform::Text* counter_text = nullptr;
        platform::GameObject* glow = nullptr;
    };

    Scene build_scene() {
        Scene s;
        auto& canvas = engine_.create_object("Canvas");
        canvas.add_component<platform::Canvas>();
        canvas.transform().size = {1080, 1920};
        auto& backdrop = engine_.create_object("Backdrop", &canvas);
        backdrop.transform().size = {1080, 1920};
        backdrop.add_component<platform::Image>().color = {40, 30, 60, 255};
        // Drawn before the card, and moving while the scene settles.
        s.glow = &engine_.create_object("Glow", &canvas);
        s.glow->transform().size = {200, 200};
        s.glow->transform().position = {-300, -400, 0};
        s.glow->add_component<platform::Image>().color = {255, 220, 120, 160};
        s.card = &engine_.create_object("Card", &canvas);
        s.card->transform().size = {600, 300};
        s.card->transform().position = {0, 400, 0};
        s.card_image = &s.card->add_component<platform::Image>();
        s.card_image->color = {90, 60, 40, 255};
        auto& label = engine_.create_object("Label", s.card);
        label.transform().size = {560, 120};
        s.label = &label.add_component<platform::Text>();
        s.label->text = "Costs <color=#FFB800>1,250</color> gems";
        s.label->font_size = 48;
        auto& check = engine_.create_object("Check", &canvas);
        check.transform().size = {400, 100};
        check.transform().position = {0, -100, 0};
        s.toggle = &check.add_component<platform::Toggle>();
        s.counter = &engine_.create_object("Counter", &canvas);
        s.counter->transform().size = {800, 120};
        s.counter->transform().position = {0, -600, 0};
        s.counter_text = &s.counter->add_component<platform::Text>();
        s.counter_text->font_size = 64;
        return s;
    }

    // What a renderer that has cached nothing draws for the scene as it is now.
    std::vector<std::uint32_t> drawn_afresh() {
        SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
        RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
        SceneRenderer fresh(*renderer, kFonts);
        fresh.draw(engine_, Letterbox::fit(kWidth, kHeight), {});
        SDL_RenderFlush(renderer.get());
        std::vector<std::uint32_t> out;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
            out.insert(out.end(), row, row + kWidth);
        }
        return out;
    }

    // Draws frames, the counter and the glow changing in each, until the layer holds the rest
    // (an element joins the layer only after it has long drawn the same).
    void settle(Scene& s) {
        for (int i = 0; i < 80; ++i) {
            s.counter_text->text = std::to_string(frame_count_++);
            s.glow->transform().position = {-300.0f + static_cast<float>(frame_count_ % 7) * 20,
                                            -400, 0};
            draw_pixels();
        }
        ASSERT_TRUE(scene_->layer().last_frame_used_layer());
        EXPECT_GE(scene_->layer().layer_size(), 4u);  // the backdrop, the card, its label, the box
    }

    int frame_count_ = 0;
};

TEST_F(CachedLayerTest, AChangeToWhatIsCachedShowsInTheNextFrame) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
    };
    const Case cases[] = {
        {"a text changes",
         [](Scene& s) { s.label->text = "Costs <color=#FFB800>1,500</color> gems"; }},
        {"a text changes colour",
         [](Scene& s) {
             s.label->color = {120, 255, 120, 255};
         }},
        {"a text fades", [](Scene& s) { s.label->color.a = 90; }},
        {"a text grows", [](Scene& s) { s.label->font_size = 52; }},
        {"a picture is tinted",
         [](Scene& s) {
             s.card_image->color = {200, 60, 40, 255};
         }},
        {"a picture moves", [](Scene& s) { s.card->transform().position.x = 30; }},
        {"a picture turns", [](Scene& s) { s.card->transform().rotation = 5; }},
        {"a box is checked", [](Scene& s) { s.toggle->is_on = !s.toggle->is_on; }},
        {"a moving text comes over a still one",
         [](Scene& s) {
             s.counter->transform().position = {0, 400, 0};
         }},
        {"a moving picture comes under a still one",
         [](Scene& s) {
             s.glow->transform().position = {0, 400, 0};
         }},
        {"a picture is hidden", [](Scene& s) { s.card->set_active(false); }},
    };
    Scene s = build_scene();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle(s);
        c.change(s);
        const auto drawn = draw_pixels();
        EXPECT_TRUE(drawn == drawn_afresh());
        // And the frames after it, once the layer holds the change.
        for (int i = 0; i < 5; ++i) {
            s.counter_text->text = std::to_string(frame_count_++);
            const auto later = draw_pixels();
            ASSERT_TRUE(later == drawn_afresh()) << "frame " << i;
        }
    }
}

}  // namespace
}  // namespace app::frontend

namespace app::frontend {
namespace {

// A recycling list shows its rows only inside its own rectangle: a row scrolled half out is cut
// at the list's edge, and the part outside neither draws nor takes the pointer.
TEST_F(SceneRendererTest, AListCutsItsRowsAtItsEdges) {
    auto& canvas = engine_.create_object("Canvas");
    canvas.add_component<platform::Canvas>();
    canvas.transform().size = {1080, 1920};
    auto& list = engine_.create_object("List", &canvas);
    list.transform().size = {400, 400};  // window pixels 170..370 × 380..580 at half scale
    list.add_component<platform::RecyclableScrollRect>();
    auto& row = engine_.create_object("Row", &list);
    row.transform().size = {300, 400};
    row.transform().position = {0, 200, 0};  // its upper half above the list
    row.add_component<platform::Image>().color = {255, 0, 0, 255};
    row.add_component<platform::Button>();

    const Ink ink = draw();
    ASSERT_TRUE(ink.any());
    EXPECT_NEAR(ink.top, 380, 1);  // not 280: the half above the list is cut
    EXPECT_NEAR(ink.bottom, 480, 1);
    EXPECT_NEAR(ink.left, 195, 1);
    EXPECT_NEAR(ink.right, 345, 1);

    const auto placed = place_scene(engine_);
    EXPECT_EQ(hit_test(placed, {540, 1000}), &row);     // inside the list
    EXPECT_EQ(hit_test(placed, {540, 1250}), nullptr);  // the row's cut part
}

}  // namespace
}  // namespace app::frontend
