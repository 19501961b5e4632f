// The cost of one frame of the engine over scenes of 500 to 32,000 objects in panels, one in ten
// with a behaviour that works in its per-frame and fixed-step hooks, beside the baseline of a step
// over an empty scene. The per_object counter is the step's time divided by its objects: flat
// when the cost grows with the objects and no faster.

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

constexpr int kObjectsPerPanel = 50;  // the panel and 49 below it
constexpr int kBehaviourEvery = 10;   // items 5, 15, 25, ... of a panel: five a panel

struct Counts {
    int objects = 0;
    int behaviours = 0;
};

// A screen-sized scene is 2,000 objects: 40 panels.
Counts build_scene(platform::Engine& engine, int panels = 40) {
    Counts counts;
    for (int p = 0; p < panels; ++p) {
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

void run_steps(benchmark::State& state, platform::ManualClock& clock, platform::Engine& engine) {
    engine.step();
    for (auto _ : state) {
        clock.advance(1.0 / 60.0);
        engine.step();
    }
}

// The baseline: the frame loop's fixed cost, nothing in the scene.
void BM_EngineStepEmpty(benchmark::State& state) {
    platform::ManualClock clock;
    platform::Engine engine(clock, bench_config());
    run_steps(state, clock, engine);
}
BENCHMARK(BM_EngineStepEmpty)->Unit(benchmark::kNanosecond);

// state.range(0): the scene's objects.
void BM_EngineStep(benchmark::State& state) {
    platform::ManualClock clock;
    platform::Engine engine(clock, bench_config());
    const Counts counts = build_scene(engine, static_cast<int>(state.range(0)) / kObjectsPerPanel);
    run_steps(state, clock, engine);
    state.counters["objects"] = counts.objects;
    state.counters["behaviours"] = counts.behaviours;
    state.counters["per_object"] =
        benchmark::Counter(counts.objects, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineStep)
    ->Arg(500)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000)
    ->Unit(benchmark::kMicrosecond);

// A screen's redraw looks the same names up frame after frame: the last object of the scene, and
// a name that is not there, over the same 2,000 objects, with the tree unchanged in between.
void BM_EngineFindByName(benchmark::State& state) {
    platform::ManualClock clock;
    platform::Engine engine(clock, bench_config());
    build_scene(engine);
    engine.create_object("Last", engine.find("Panel39"));
    engine.step();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.find("Last"));
        benchmark::DoNotOptimize(engine.find("Nobody"));
    }
}
BENCHMARK(BM_EngineFindByName)->Unit(benchmark::kNanosecond);

}  // namespace
