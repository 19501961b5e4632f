// The front end's whole frame in a real window: the game's main screen (the shipped layout and its
// behaviours) with an audio advert's companion picture shown and the gem tapped every few frames,
// so floating numbers rise (one for every tap) and the pickaxe, gem and charge lights move; each
// frame is one engine step, the draw and SDL_RenderPresent, with no pacing. BM_BareGradientWindow
// is the anchor: a bare SDL program with a window of the same size and the same renderer, copying a
// gradient made once into the window and presenting it. The ratio of the two is what the game adds
// to the cheapest full frame this display can show.
//
// Needs a display (a virtual one will do: xvfb-run); without one both report an error. The
// renderer is whatever the window gets (SDL_RENDER_DRIVER chooses), named in the label. With
// WINDOW_BENCH_SCREENSHOT=FILE the first measured frame of each size is also saved as a PNG.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainScreenWorld.h"
#include "app/frontend/SdlHandles.h"
#include "app/frontend/WindowApp.h"
#include "game/effects/FloatingNumber.h"
#include "game/models/Data.h"
#include "game/screens/main/MainMenu.h"
#include "platform/ads/AdvertPresenter.h"
#include "platform/engine/Engine.h"

namespace {

// Frames between taps of the gem: a fast player's three taps a second at the main screen's 20
// frames a second, so some eight numbers are in the air at once.
constexpr int kFramesPerTap = 6;
// Frames drawn before measuring, so textures and the cached layer have settled.
constexpr int kWarmUpFrames = 150;

// The main screen as a logged-in player meets it, an audio advert playing.
struct MainScreen : bench::MainScreenWorld {
    platform::ads::EnginePresenter presenter{engine, nullptr};

    MainScreen() {
        game::Data::player.clicks_remaining = 1'000'000'000;
        presenter.begin(platform::ads::AdvertKind::RectAudio, 1e9, {});
    }

    [[nodiscard]] double frame_seconds() {
        const int rate = engine.application().target_frame_rate;
        return 1.0 / (rate > 0 ? rate : 60);
    }

    // One frame of play: time moves, the gem is tapped now and then, the engine steps.
    void play(int frame) {
        clock.advance(frame_seconds());
        if (frame % kFramesPerTap == 0) {
            menu->invoke("click");
            // The amount rises from every tap, not only from each full batch: a busier screen.
            (void)game::ShowTapParticle(engine, std::to_string(1250 + frame));
        }
        engine.step();
    }
};

void save_screenshot(app::frontend::WindowApp& window, int width) {
    const char* file = std::getenv("WINDOW_BENCH_SCREENSHOT");
    if (file == nullptr || *file == '\0') {
        return;
    }
    std::filesystem::path path = file;
    path.replace_filename(path.stem().string() + "-" + std::to_string(width) +
                          path.extension().string());
    if (const auto error = window.screenshot(path.string()); !error.empty()) {
        spdlog::warn("screenshot {}: {}", path.string(), error);
    }
}

// CPU time of every thread of this process (a software renderer's own threads too), in seconds.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// "cpu_ms": the process's CPU time per frame, every thread counted. On a shared machine it varies
// less than the frame's wall time, and it shows the work a renderer spreads over its threads.
void count_cpu(benchmark::State& state, double cpu_before) {
    state.counters["cpu_ms"] =
        1e3 * (process_cpu_seconds() - cpu_before) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

std::string renderer_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) {
        return "no renderer";
    }
    return info.name;
}

void BM_MainScreenWindowFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 16 / 9;
    std::unique_ptr<MainScreen> screen;
    try {
        screen = std::make_unique<MainScreen>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    app::frontend::WindowApp window(screen->engine, {.width = width, .height = height});
    if (!window.ok()) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    int frame = 0;
    for (; frame < kWarmUpFrames; ++frame) {
        screen->play(frame);
        window.draw_and_present();
    }
    save_screenshot(window, width);
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) {
        screen->play(frame++);
        window.draw_and_present();
    }
    count_cpu(state, cpu_before);
    state.SetLabel(renderer_name(window.renderer()));
}
BENCHMARK(BM_MainScreenWindowFrame)
    ->Arg(540)
    ->Arg(1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The anchor: a window of the same size showing a gradient, copied and presented each frame.
void BM_BareGradientWindow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 16 / 9;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        const app::frontend::WindowPtr window(SDL_CreateWindow("gradient", SDL_WINDOWPOS_CENTERED,
                                                               SDL_WINDOWPOS_CENTERED, width,
                                                               height, SDL_WINDOW_ALLOW_HIGHDPI));
        app::frontend::RendererPtr renderer;
        if (window) {
            // The same choice the game's window makes.
            renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED));
            if (!renderer) {
                renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
            }
        }
        app::frontend::TexturePtr gradient;
        if (renderer) {
            gradient.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height));
        }
        if (!gradient) {
            state.SkipWithError(SDL_GetError());
        } else {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto r = static_cast<std::uint32_t>(255 * x / width);
                    const auto g = static_cast<std::uint32_t>(255 * y / height);
                    pixels[static_cast<std::size_t>(y) * width + x] =
                        0xFF000000u | r << 16 | g << 8 | 0x60u;
                }
            }
            SDL_UpdateTexture(gradient.get(), nullptr, pixels.data(),
                              width * static_cast<int>(sizeof(std::uint32_t)));
            for (int i = 0; i < kWarmUpFrames; ++i) {
                SDL_RenderCopy(renderer.get(), gradient.get(), nullptr, nullptr);
                SDL_RenderPresent(renderer.get());
            }
            const double cpu_before = process_cpu_seconds();
            for (auto _ : state) {
                SDL_Event event;
                while (SDL_PollEvent(&event) != 0) {
                }
                SDL_RenderCopy(renderer.get(), gradient.get(), nullptr, nullptr);
                SDL_RenderPresent(renderer.get());
            }
            count_cpu(state, cpu_before);
            state.SetLabel(renderer_name(renderer.get()));
        }
    }
    SDL_Quit();
}
BENCHMARK(BM_BareGradientWindow)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
