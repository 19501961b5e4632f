// The layout loader from arbitrary JSON: a scene object tree is built or an error is given, never
// a crash. Prefab and picture paths resolve under an empty data folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"
#include "platform/time/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto layout = nlohmann::json::parse(data, data + size, nullptr, false);
    if (layout.is_discarded()) {
        return 0;
    }
    platform::ManualClock clock{platform::UtcTime{}};
    platform::Engine engine{
        clock, platform::Engine::Config{
                   .data_dir = std::filesystem::temp_directory_path() / "delvora-fuzz-layout-none",
                   .random_seed = 1}};
    auto built = platform::build_layout_object(engine, layout);
    if (!built.ok()) {
        if (built.error().empty()) {
            std::abort();  // a refusal must say why
        }
        return 0;
    }
    if (*built == nullptr) {
        std::abort();  // success carries an object
    }
    // Placed and woken as a scene's roots are, then one frame and its end.
    engine.add_root(std::move(*built));
    engine.step();
    return 0;
}
