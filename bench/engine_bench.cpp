// The cost of one frame of the engine over a screen-sized scene: 2,000 objects in panels, 200 of
// them with a behaviour that works in its per-frame and fixed-step hooks.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/time/Clock.h"

namespace {

class Ticker final : public platform::Behaviour {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Ticker"; }
    void update() override { frames += static_cast<long>(time().frame_count() & 1u); }
    void fixed_update() override { ++fixed_steps; }
    long frames = 0;
    long fixed_steps = 0;
};

constexpr int kPanels = 40;
constexpr int kObjectsPerPanel = 50;  // the panel and 49 below it
constexpr int kBehaviourEvery = 10;   // items 5, 15, 25, ... of a panel: five a panel

struct Counts {
    int objects = 0;
    int behaviours = 0;
};

Counts build_scene(platform::Engine& engine) {
    Counts counts;
    for (int p = 0; p < kPanels; ++p) {
        auto& panel = engine.create_object("Panel" + std::to_string(p));
        panel.add_component<platform::Canvas>();
        platform::GameObject* row = &panel;
        for (int i = 1; i < kObjectsPerPanel; ++i) {
            // Rows of seven items, so the tree has depth as a screen does.
            auto& item =
                engine.create_object("Item" + std::to_string(i), i % 7 == 1 ? &panel : row);
            if (i % 7 == 1) {
                row = &item;
            }
            item.add_component<platform::Text>().text = std::to_string(i);
            ++counts.objects;
            if (i % kBehaviourEvery == 5) {
                item.add_component<Ticker>();
                ++counts.behaviours;
            }
        }
        ++counts.objects;
    }
    return counts;
}

platform::Engine::Config bench_config() {
    // No scene file is read: the scene is built in code under an empty data folder.
    return {
        .data_dir = std::filesystem::temp_directory_path(), .version = "bench", .random_seed = 1};
}

void BM_EngineStep(benchmark::State& state) {
    platform::ManualClock clock;
    platform::Engine engine(clock, bench_config());
    const Counts counts = build_scene(engine);
    engine.step();
    for (auto _ : state) {
        clock.advance(1.0 / 60.0);
        engine.step();
    }
    state.counters["objects"] = counts.objects;
    state.counters["behaviours"] = counts.behaviours;
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kNanosecond);

// A screen's redraw looks the same names up frame after frame: the last object of the scene, and
// a name that is not there, over the same 2,000 objects, with the tree unchanged in between.
void BM_EngineFindByName(benchmark::State& state) {
    platform::ManualClock clock;
    platform::Engine engine(clock, bench_config());
    build_scene(engine);
    engine.create_object("Last", engine.find("Panel" + std::to_string(kPanels - 1)));
    engine.step();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.find("Last"));
        benchmark::DoNotOptimize(engine.find("Nobody"));
    }
}
BENCHMARK(BM_EngineFindByName)->Unit(benchmark::kNanosecond);

}  // namespace
