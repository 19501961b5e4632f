#pragma once

// The main screen as the benchmarks meet it: the shipped layout and its behaviours on a manual
// clock, the game's manager on a realtime link that is up and drops what it is given, and the
// Library's first data in. DELVORA_SOURCE_DIR names the folder that holds layouts/ and assets/.

#include <spdlog/spdlog.h>

#include <chrono>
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

namespace bench {

// A connection that is up and drops what it is given.
class NullLink final : public game::RealtimeLink {
  public:
    [[nodiscard]] platform::realtime::ConnectionState state() const override {
        return platform::realtime::ConnectionState::Connected;
    }
    platform::Result<> connect(const std::string&, std::uint16_t) override { return {}; }
    [[nodiscard]] bool send(std::uint16_t, std::span<const std::uint8_t>) override { return true; }
    platform::realtime::SubscriptionId subscribe(platform::realtime::MessageHandler) override {
        return 1;
    }
    void unsubscribe(platform::realtime::SubscriptionId) override {}
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }
};

struct MainScreenWorld {
    platform::ManualClock clock{
        platform::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / std::chrono::March / 3}} +
        std::chrono::hours{10}};
    platform::settings::Settings settings;
    platform::Services services;
    platform::Engine engine{clock, {.data_dir = DELVORA_SOURCE_DIR, .random_seed = 1}};
    game::MainMenu* menu = nullptr;
    game::Library* library = nullptr;

    MainScreenWorld() {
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
        if (menu == nullptr || library == nullptr) {
            throw std::runtime_error("the main screen has no MainMenu or Library");
        }
        library->initial_data = true;
        clock.advance(0.05);
        engine.step();
    }
};

}  // namespace bench
