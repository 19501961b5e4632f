// One fixed step plus one frame of the main screen's controller: with nothing due, and with every
// duty due and every blackboard flag raised.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "game/ads/AudioAdHandler.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/networking/RealtimeLink.h"
#include "game/screens/main/MainMenu.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"

namespace {

// A connection that is up and drops what it is given.
class NullLink final : public game::RealtimeLink {
  public:
    [[nodiscard]] platform::realtime::ConnectionState state() const override {
        return platform::realtime::ConnectionState::Connected;
    }
    void connect(const std::string&, std::uint16_t) override {}
    [[nodiscard]] bool send(std::uint16_t, std::span<const std::uint8_t>) override { return true; }
    platform::realtime::SubscriptionId subscribe(platform::realtime::MessageHandler) override {
        return 1;
    }
    void unsubscribe(platform::realtime::SubscriptionId) override {}
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }
};

struct MainScreen {
    platform::ManualClock clock{
        platform::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / std::chrono::March / 3}} +
        std::chrono::hours{10}};
    platform::settings::Settings settings;
    platform::Services services;
    platform::Engine engine{clock, {.data_dir = DELVORA_SOURCE_DIR}};
    game::MainMenu* menu = nullptr;
    game::Library* library = nullptr;

    MainScreen() {
        // The game's log lines would be measured with the frame: a shipped build discards them.
        spdlog::set_level(spdlog::level::off);
        game::Data::reset(clock.utc_now());
        services.settings = &settings;
        engine.set_services(services);
        engine.behaviour_types().add<game::Library>("Library");
        game::register_main_screen_behaviours(engine.behaviour_types());
        game::register_advert_behaviours(engine.behaviour_types());
        if (const auto loaded = engine.load_scene_now("Main"); !loaded.ok()) {
            throw std::runtime_error(loaded.error());
        }
        (void)game::NetworkingManager::Instance(engine, std::make_unique<NullLink>());
        engine.step();
        menu = dynamic_cast<game::MainMenu*>(engine.find_behaviour("MainMenu"));
        library = game::Library::instance(engine);
        library->initial_data = true;
        clock.advance(0.05);
        engine.step();
    }

    void step() {
        menu->fixed_update();
        menu->update();
    }
};

void BM_MainMenuIdle(benchmark::State& state) {
    MainScreen screen;
    // Every stamp now: nothing is due until the clock moves, and it does not move here.
    const auto now = screen.clock.utc_now();
    screen.menu->one_second = screen.menu->three_seconds = screen.menu->ten_seconds = now;
    screen.menu->fetch_update = screen.menu->one_hour = now;
    for (auto _ : state) {
        screen.step();
    }
}
BENCHMARK(BM_MainMenuIdle)->Unit(benchmark::kNanosecond);

void BM_MainMenuEverythingDue(benchmark::State& state) {
    MainScreen screen;
    game::Library& board = *screen.library;
    for (auto _ : state) {
        screen.menu->one_second = screen.menu->three_seconds = screen.menu->ten_seconds =
            game::kZeroInstant;
        board.enj_balance_received = board.update_received = board.characters_updated = true;
        board.axe_updated = board.video_finished = board.leaderBoardArrived = true;
        board.previousLeaderBoardArrived = board.account_delete = true;
        board.countdown_prize_timer = true;
        screen.menu->countdown_prize_time_elapsed = 0;
        board.nft_winner = "essence";
        screen.step();
    }
}
BENCHMARK(BM_MainMenuEverythingDue)->Unit(benchmark::kNanosecond);

}  // namespace
