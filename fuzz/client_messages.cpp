// Every realtime message handler of the client, from arbitrary tags and bodies: a run of messages
// is handed to the networking manager as the network thread would, one frame each, on a fresh
// game state.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "LoopbackLink.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "platform/Services.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"

namespace {

using delvora::fuzz::LoopbackLink;

class FixedDevice final : public platform::device::DeviceIdentity {
  public:
    [[nodiscard]] std::string unique_identifier() override { return "fuzz-device"; }
    [[nodiscard]] platform::Result<std::string> android_id() override {
        return std::string("fuzz");
    }
};

constexpr platform::UtcTime kStart = platform::from_civil_ticks(638'500'000'000'000'000);
// More tags than the protocol has, so unknown ones are tried too.
constexpr std::uint16_t kTagSpace = 40;
constexpr std::size_t kMaxMessages = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    game::Data::reset(kStart);
    platform::ManualClock clock{kStart};
    platform::Engine engine{
        clock, platform::Engine::Config{.data_dir = std::filesystem::temp_directory_path(),
                                        .random_seed = 1}};
    platform::settings::Settings settings;
    FixedDevice device;
    platform::Services services;
    services.settings = &settings;
    services.device = &device;
    engine.set_services(services);
    engine.create_object("Library").add_component<game::Library>();
    auto owned = std::make_unique<LoopbackLink>();
    LoopbackLink& link = *owned;
    auto* manager = game::NetworkingManager::Instance(engine, std::move(owned));
    if (manager == nullptr || !manager->Connect()) {
        delvora::fuzz::fail("no connected networking manager");
    }
    engine.step();

    for (std::size_t i = 0; i < kMaxMessages && !input.empty(); ++i) {
        const std::uint16_t tag = input.byte() % kTagSpace;
        const auto body = input.run(1u << 16);
        link.deliver(tag, body);
        clock.advance(0.1);
        engine.step();
    }
    return 0;
}
