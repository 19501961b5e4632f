/*
 * Sets up an engine, a Library and a manager whose link is a FakeLink, so that tests control both
 * ends of the connection. Tests call connect first and then receive, which passes a message in and
 * runs the frame that handles it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "FakeLink.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"

namespace game::testing {

// Shared by the clock and Data::reset, so a time in Data differs from it only after a test moves
// the clock.
inline constexpr platform::UtcTime kStart = platform::from_civil_ticks(638'500'000'000'000'000);

// An engine with the surviving "Library" and a manager on a FakeLink.
class ManagerFixture : public ::testing::Test {
  protected:
    ManagerFixture() {
        Data::reset(kStart);
        settings.realtime.host = "127.0.0.9";
        settings.realtime.port = 7780;
        services.settings = &settings;
        services.device = &device;
        engine.set_services(services);
        library = &engine.create_object("Library").add_component<Library>();
        auto owned = std::make_unique<FakeLink>();
        // Taken before the move, which empties owned. The manager's side owns the link from then
        // on; this pointer only observes it.
        link = owned.get();
        manager = NetworkingManager::Instance(engine, std::move(owned));
        engine.step();
    }

    void connect() {
        link->outcomes.push_back(FakeLink::Outcome::Connects);
        ASSERT_TRUE(manager->Connect());
        // Drops whatever the manager sent while connecting, so tests see only their own messages.
        link->sent.clear();
    }

    // A message from the server, handed over as the network thread does and run by one frame.
    void receive(Tag tag, const Bytes& body) {
        link->deliver(Tags::to_wire(tag), body);
        engine.step();
    }

    platform::ManualClock clock{kStart};
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = ::testing::TempDir()}};
    platform::settings::Settings settings;
    FakeDevice device;
    platform::Services services;
    Library* library = nullptr;
    FakeLink* link = nullptr;
    NetworkingManager* manager = nullptr;
};

}  // namespace game::testing
