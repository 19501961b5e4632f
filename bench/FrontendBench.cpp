// Frame cost of the desktop front end on a busy main-screen-like scene: a background, the gem and
// pickaxe turning and punching, a top bar of changing numbers, nineteen shop cards with coloured
// amounts, floating reward numbers fading out and bursts of sparks, drawn by SceneRenderer with
// SDL's software renderer into an off-screen surface. BM_BlankFrame is the baseline: clearing a
// target of the same size. "of_50ms" is the share of the 50 ms frame of the game's 20 frames a
// second that one frame takes.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/frontend/Palette.h"
#include "app/frontend/SceneGeometry.h"
#include "app/frontend/SceneRenderer.h"
#include "app/frontend/WindowApp.h"
#include "platform/engine/Engine.h"

namespace {

using platform::GameObject;

// Serves both as the clock step and animation time of a frame and as the budget in the "of_50ms"
// counters, so changing it changes the movement and the reported share together.
constexpr double kFrameSeconds = 0.05;

// A null parent makes a root object, as for Canvas_Main. The reference points at an object created
// through the engine, so it must not be used after the engine is gone.
GameObject& place(platform::Engine& engine, const std::string& name, GameObject* parent,
                  platform::Vec2 pos, platform::Vec2 size) {
    GameObject& o = engine.create_object(name, parent);
    o.transform().position = {pos.x, pos.y, 0};
    o.transform().size = size;
    return o;
}

void add_text(GameObject& o, std::string text, int size, platform::Color colour = {}) {
    auto& t = o.add_component<platform::Text>();
    t.text = std::move(text);
    t.font_size = size;
    t.color = colour;
}

// The scene and the handles the frames animate.
struct BusyScene {
    // Plain pointers that own nothing: build() fills them from objects it made in the engine, and
    // animate() dereferences them without a null check.
    GameObject* gem = nullptr;
    GameObject* pickaxe = nullptr;
    platform::Text* amount = nullptr;
    std::vector<GameObject*> floating;
    std::vector<platform::ParticleSystem*> bursts;
};

BusyScene build(platform::Engine& engine) {
    BusyScene scene;
    auto& resources = engine.resources();
    GameObject& main = place(engine, "Canvas_Main", nullptr, {0, 0}, {1080, 1920});
    main.add_component<platform::Canvas>();
    place(engine, "Background", &main, {0, 0}, {1080, 1920})
        .add_component<platform::Image>()
        .sprite = resources.load_sprite("Images/background_mine");
    // Gem, pickaxe and bursts share this parent, so its offset of 80 is written once. The pickaxe
    // is a sibling of the gem, which lets animate() scale and turn the gem without touching the
    // pickaxe's own transform.
    GameObject& holder = place(engine, "TheGem", &main, {0, 80}, {620, 620});
    scene.gem = &place(engine, "Gem", &holder, {0, 0}, {520, 520});
    scene.gem->add_component<platform::Image>().sprite = resources.load_sprite("Images/gem");
    scene.pickaxe = &place(engine, "pickaxe", &holder, {200, -10}, {260, 260});
    scene.pickaxe->add_component<platform::Image>().sprite =
        resources.load_sprite("Images/pickaxe_magma");
    for (int i = 0; i < 10; ++i) {
        // Steps of 90 from -405 end at -405 + 9 * 90 = 405, so the ten lights are centred on x =
        // 0.
        GameObject& light = place(engine, "charge" + std::to_string(i + 1), &main,
                                  {-405.0f + 90.0f * static_cast<float>(i), -560}, {70, 70});
        light.add_component<platform::Image>().sprite =
            resources.load_sprite(i < 6 ? "Images/charge_on" : "Images/charge_off");
    }
    // Shop cards along the sides, each with a picture and three texts.
    for (int i = 0; i < 19; ++i) {
        // Even cards go left and odd ones right, so neighbours on one side are 150 apart and cards
        // 70 high don't overlap. The last, i = 18, lands at y = 700 - 1350 = -650.
        const float x = i % 2 == 0 ? -400.0f : 400.0f;
        const float y = 700.0f - 75.0f * static_cast<float>(i);
        GameObject& card =
            place(engine, "card_c" + std::to_string(i + 1), &main, {x, y}, {260, 70});
        card.add_component<platform::Image>().sprite = resources.load_sprite("Images/panel");
        add_text(place(engine, "title", &card, {0, 18}, {240, 30}),
                 "Goblin tier " + std::to_string(i + 1), 22);
        add_text(place(engine, "price", &card, {0, -12}, {240, 30}),
                 "Costs <color=#FFB800>" + std::to_string((i + 1) * 1250) + "</color> gems", 20);
    }
    GameObject& top = place(engine, "TopBar", &main, {0, 795}, {1080, 330});
    top.add_component<platform::Image>().color = {16, 11, 8, 255};
    GameObject& amount = place(engine, "Gems_Amount", &top, {0, 100}, {1000, 100});
    add_text(amount, "0 Gems", 72, app::frontend::palette::kHighlight);
    scene.amount = amount.get_component<platform::Text>();
    add_text(place(engine, "Gems_Rate", &top, {0, 20}, {1000, 60}),
             "<color=#FFB800>12.5 K</color> /min", 40);
    // Floating reward numbers rising over the gem, and bursts of sparks.
    for (int i = 0; i < 24; ++i) {
        // The y of 0 is a placeholder that animate() overwrites. Columns are 25 apart but 200
        // wide, so the numbers' boxes overlap on purpose-sized rows from x = -300 to 275.
        GameObject& number = place(engine, "GemParticle", &main,
                                   {-300.0f + 25.0f * static_cast<float>(i), 0}, {200, 60});
        add_text(number, "+<color=#FFB800>" + std::to_string(i + 2) + "</color>", 40);
        scene.floating.push_back(&number);
    }
    for (int i = 0; i < 8; ++i) {
        GameObject& burst =
            place(engine, "Burst", &holder, {-150.0f + 40.0f * static_cast<float>(i), 0}, {10, 10});
        auto& particles = burst.add_component<platform::ParticleSystem>();
        // Duration plus the longest lifetime is 1.5 s, which equals the 30 frames of 0.05 s
        // between restarts in animate().
        particles.duration = 1.0f;
        particles.start_lifetime_max = 0.5f;
        particles.play();
        scene.bursts.push_back(&particles);
    }
    return scene;
}

// One game frame of movement: the pickaxe swings, the gem punches, the count climbs, numbers
// rise and fade, bursts restart.
void animate(BusyScene& scene, int frame) {
    // Time comes from the frame number, not the clock, so a given frame has the same pose in any
    // run.
    const float t = static_cast<float>(frame) * static_cast<float>(kFrameSeconds);
    // The absolute sine keeps the angle between 25 and 100 degrees; the gem's scale below stays
    // between 1 and 1.1 in the same way.
    scene.pickaxe->transform().rotation = 25.0f + 75.0f * std::abs(std::sin(t * 6));
    const float punch = 1.0f + 0.1f * std::abs(std::sin(t * 12));
    scene.gem->transform().scale = {punch, punch, 1};
    scene.gem->transform().rotation = 4.0f * std::sin(t * 20);
    // The count differs from one frame to the next (frame 100 gives "1700 Gems"), so the previous
    // frame's text never matches.
    scene.amount->text = std::to_string(1000 + frame * 7) + " Gems";
    for (std::size_t i = 0; i < scene.floating.size(); ++i) {
        GameObject& number = *scene.floating[i];
        // The 0.1 s stagger spreads the 24 numbers over the 2.5 s cycle. At t = 0 the last one, i
        // = 23, has age 2.3, so y = 238 and alpha = 255 * 0.08, cut to 20.
        const float age = std::fmod(t + 0.1f * static_cast<float>(i), 2.5f);
        number.transform().position.y = 100 + 60 * age;
        number.get_component<platform::Text>()->color.a =
            static_cast<std::uint8_t>(255 * std::clamp(1.0f - age / 2.5f, 0.0f, 1.0f));
    }
    if (frame % 30 == 0) {
        for (auto* burst : scene.bursts) {
            burst->play();
        }
    }
}

// Owns the surface and the renderer that draws into it, plus the font and image library setup.
// Whatever uses the renderer must be declared after this object, so that it is destroyed first.
class Offscreen {
  public:
    Offscreen(int width, int height) {
        TTF_Init();
        IMG_Init(IMG_INIT_PNG);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        // A failed surface leaves the renderer null too, so callers need to test only renderer().
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    }
    ~Offscreen() {
        // The renderer draws into the surface, so it goes before the surface is freed.
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (surface_ != nullptr) {
            SDL_FreeSurface(surface_);
        }
        IMG_Quit();
        TTF_Quit();
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

void BM_MainSceneFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    // 540 gives 960 and 1080 gives 1920, the proportions of the 1080 by 1920 canvas.
    const int height = width * 16 / 9;
    Offscreen target(width, height);
    if (target.renderer() == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    platform::ManualClock clock;
    // The manual clock and the fixed seed keep the scene's course independent of how fast the
    // machine runs.
    platform::Engine engine(clock, {.data_dir = DELVORA_SOURCE_DIR, .random_seed = 1});
    BusyScene scene = build(engine);
    app::frontend::SceneRenderer renderer(*target.renderer(),
                                          app::frontend::WindowApp::Options{}.fonts);
    const auto box = app::frontend::Letterbox::fit(width, height);
    int frame = 0;
    // The steady frame is measured: textures made and the cached layer settled first.
    constexpr int kWarmUpFrames = 100;
    // 100 frames are 5 s of scene time, two full cycles of the floating numbers. The frame counter
    // carries on into the measured loop, so the movement doesn't jump.
    for (; frame < kWarmUpFrames; ++frame) {
        clock.advance(kFrameSeconds);
        engine.step();
        animate(scene, frame);
        (void)renderer.draw(engine, box, {});
    }
    // SDL may queue drawing commands; flushing here keeps warm-up work out of the first measured
    // frame.
    SDL_RenderFlush(target.renderer());
    for (auto _ : state) {
        clock.advance(kFrameSeconds);
        engine.step();
        animate(scene, frame++);
        const auto& placed = renderer.draw(engine, box, {});
        // Without this flush the queued rasterising could fall outside the frame that asked for
        // it.
        SDL_RenderFlush(target.renderer());
        benchmark::DoNotOptimize(placed.data());
    }
    // The inverted rate is elapsed time / (iterations * 0.05). For example, 100 frames in 1 s give
    // 5 per second, inverted to 0.2, a fifth of the budget.
    state.counters["of_50ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MainSceneFrame)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: a frame that only clears a target of the same size.
void BM_BlankFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    Offscreen target(width, width * 16 / 9);
    if (target.renderer() == nullptr) {
        state.SkipWithError("no software renderer");
        return;
    }
    const auto colour = app::frontend::palette::kWindowBars;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(target.renderer(), colour.r, colour.g, colour.b, colour.a);
        SDL_RenderClear(target.renderer());
        // The clear may be queued as well, so it is flushed as in BM_MainSceneFrame to keep the
        // two comparable.
        SDL_RenderFlush(target.renderer());
    }
    state.counters["of_50ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlankFrame)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window does for the pointer every frame: place the scene and hit-test one point.
void BM_PlaceAndHitTest(benchmark::State& state) {
    // Needs no SDL target, as nothing is drawn. The scene is neither stepped nor animated, so the
    // same layout is placed again in each iteration.
    platform::ManualClock clock;
    platform::Engine engine(clock, {.data_dir = DELVORA_SOURCE_DIR, .random_seed = 1});
    BusyScene scene = build(engine);
    for (auto _ : state) {
        const auto placed = app::frontend::place_scene(engine);
        // The point is the canvas centre moved by TheGem's offset: 1080 / 2 = 540 and 1920 / 2 +
        // 80 = 1040.
        benchmark::DoNotOptimize(app::frontend::hit_test(placed, {540, 1040}));
    }
    state.counters["of_50ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Without UseRealTime the "of_50ms" share here is based on CPU time, unlike the two drawing
// benchmarks.
BENCHMARK(BM_PlaceAndHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
