// Scrolling a recycling list: the cost of a frame that scrolls, for a board of 20 rows and one of
// 20,000. The counters show what the frame touched: the row views that exist (the pool) and the
// rows filled per frame, which depend on the viewport and the scroll speed, not on the board.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/RecyclingList.h"
#include "platform/time/Clock.h"

namespace {

class Rows final : public platform::RecyclingListDataSource {
  public:
    explicit Rows(std::size_t count) : count_(count) {}
    std::size_t GetItemCount() override { return count_; }
    void SetCell(platform::GameObject& row, std::size_t index) override {
        auto texts = row.get_components_in_children<platform::Text>();
        texts[0]->text = std::to_string(index + 1);
        texts[1]->text = "player " + std::to_string(index);
        texts[2]->text = std::to_string(20'000 - index) + ".00 K";
    }

  private:
    std::size_t count_;
};

// A data folder with the row template: a row of three texts, 80 units high.
class DataDir {
  public:
    DataDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("delvora-list-bench-" + std::to_string(seed()));
        std::filesystem::create_directories(path_ / "layouts/resources/Prefabs");
        std::ofstream(path_ / "layouts/resources/Prefabs/Row.json") << R"({
            "name": "Row", "rect": {"size": [1000, 80]}, "components": [{"type": "Image"}],
            "children": [
                {"name": "rank", "components": [{"type": "Text"}]},
                {"name": "name", "components": [{"type": "Text"}]},
                {"name": "score", "components": [{"type": "Text"}]} ] })";
    }
    ~DataDir() { std::filesystem::remove_all(path_); }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// One frame: the list moves by `step` units (a drag of a quarter row by default) and the engine
// steps. At the end of the board it starts again from the top.
void scroll_frames(benchmark::State& state, float step) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    DataDir data;
    platform::ManualClock clock;
    platform::Engine engine(clock, platform::Engine::Config{data.path(), "1.0.0", 1});
    auto& object = engine.create_object("rankings_scroll");
    object.transform().size = {1000, 1000};
    auto& list = object.add_component<platform::RecyclableScrollRect>();
    list.configure(nlohmann::json{{"row_template", "Prefabs/Row"}});
    Rows source(rows);
    list.set_data_source(&source);
    engine.step();

    const std::uint64_t fills_before = list.fills();
    for (auto _ : state) {
        if (list.offset() >= list.max_offset()) {
            list.scroll_to(0);
        } else {
            list.drag_by(step);
        }
        clock.advance(0.05);
        engine.step();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["row_views"] = static_cast<double>(object.children().size());
    state.counters["fills_per_frame"] = static_cast<double>(list.fills() - fills_before) / frames;
}

void BM_DragFrame(benchmark::State& state) {
    scroll_frames(state, 20.0f);
}
BENCHMARK(BM_DragFrame)->Arg(20)->Arg(20'000);

// A fast fling's frame: almost a screenful a frame, so nearly every pooled row is refilled.
void BM_FastScrollFrame(benchmark::State& state) {
    scroll_frames(state, 900.0f);
}
BENCHMARK(BM_FastScrollFrame)->Arg(20)->Arg(20'000);

}  // namespace
