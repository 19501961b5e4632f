// Server messages as the main screen meets them: the real "Main" layout is loaded on a manual
// clock, arbitrary messages arrive through the networking manager, and the screen's frames poll
// the flags and redraw gems, rates, the shop, pickaxes and effects from whatever the values are.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "FuzzInput.h"
#include "LoopbackLink.h"
#include "game/GameSetup.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"

#ifndef DELVORA_SOURCE_DIR
#error "the main screen target reads the repository's layouts and pictures"
#endif

namespace {

using delvora::fuzz::LoopbackLink;

// The main layout with its templates and pictures, and a title screen of one object, so a way
// back to the title screen lands on a scene without behaviours.
std::filesystem::path make_data_dir() {
    const std::filesystem::path source(DELVORA_SOURCE_DIR);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("delvora-fuzz-main-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "layouts");
    std::filesystem::copy_file(source / "layouts/Main.json", dir / "layouts/Main.json");
    std::filesystem::copy(source / "layouts/resources", dir / "layouts/resources",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory_symlink(source / "assets", dir / "assets");
    std::ofstream(dir / "layouts/Titlescreen.json") << R"({"objects": [{"name": "Title"}]})";
    return dir;
}

constexpr platform::UtcTime kStart = platform::from_civil_ticks(639'000'000'000'000'000);
constexpr std::uint16_t kTagSpace = 40;
constexpr std::size_t kMaxMessages = 12;

// One engine for the whole run: loading the layout costs far more than a run of messages. Each
// input starts from a fresh player record and, when the last one ended on the title screen, a
// freshly loaded main screen.
struct World {
    World() : data_dir(make_data_dir()), engine(clock, {.data_dir = data_dir, .random_seed = 1}) {
        spdlog::set_level(std::getenv("FUZZ_LOG") ? spdlog::level::info : spdlog::level::off);
        services.settings = &settings;
        engine.set_services(services);
        engine.time().fixed_delta_time = 0.05;
        game::register_behaviours(engine.behaviour_types());
        load_main();
        auto owned = std::make_unique<LoopbackLink>();
        link = owned.get();
        (void)game::NetworkingManager::Instance(engine, std::move(owned));
        frame(0.05);
    }
    ~World() { std::filesystem::remove_all(data_dir); }

    void load_main() {
        if (auto loaded = engine.load_scene_now("Main"); !loaded) {
            delvora::fuzz::fail(loaded.error());
        }
    }
    void frame(double seconds) {
        clock.advance(seconds);
        engine.step();
    }

    std::filesystem::path data_dir;
    platform::ManualClock clock{kStart};
    platform::settings::Settings settings;
    platform::Services services;
    platform::Engine engine;
    LoopbackLink* link = nullptr;  // owned by the networking manager
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (world.engine.find_behaviour("MainMenu") == nullptr) {
        world.load_main();
        world.frame(0.05);
    }
    game::Data::reset(world.clock.utc_now());
    delvora::fuzz::FuzzInput input(data, size);
    for (std::size_t i = 0; i < kMaxMessages && !input.empty(); ++i) {
        const std::uint16_t tag = input.byte() % kTagSpace;
        const auto body = input.run(1u << 16);
        // A few frames between messages, and now and then a long gap (the minute and hour duties).
        const std::uint8_t gap = input.byte();
        world.link->deliver(tag, body);
        for (int f = 0; f < 1 + gap % 4; ++f) {
            world.frame(gap >= 250 ? 61.0 : 0.05);
        }
    }
    return 0;
}
