// Decoding a full PLAYER_DATA body into the player record, and encoding each request, in bytes per
// second beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/networking/PlayerSnapshot.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"
#include "platform/time/Clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes snapshot_body() {
    game::Player player{platform::UtcTime{}};
    player.DisplayName = "Goblin King";
    player.enj_wallet = "0x0123456789abcdef0123456789abcdef01234567";
    player.last_ad_timestamp = "2024-01-02T03:04:05.0000000Z";
    player.last_audio_timestamp = "2024-01-02T03:09:05.0000000Z";
    for (std::size_t i = 0; i < game::Player::goblin_fields.size(); ++i) {
        player.*game::Player::goblin_fields[i] = static_cast<std::int32_t>(i * 37);
    }
    player.gems = 123456789.5;
    platform::realtime::MessageWriter writer;
    game::PlayerSnapshot::write(writer, player, 1.1);
    return writer.take();
}

void BM_CopySnapshotBytes(benchmark::State& state) {
    const Bytes body = snapshot_body();
    for (auto _ : state) {
        Bytes copy(body);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CopySnapshotBytes);

void BM_DecodeSnapshot(benchmark::State& state) {
    const Bytes body = snapshot_body();
    game::Player player{platform::UtcTime{}};
    double price_increase = 0;
    for (auto _ : state) {
        platform::realtime::MessageReader reader(body);
        const bool ok = game::PlayerSnapshot::read(reader, player, price_increase);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(player.p28);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeSnapshot);

// A connected link that keeps only the size of the last body sent.
class CountingLink final : public game::RealtimeLink {
  public:
    std::size_t last_size = 0;
    [[nodiscard]] platform::realtime::ConnectionState state() const override {
        return platform::realtime::ConnectionState::Connected;
    }
    void connect(const std::string&, std::uint16_t) override {}
    [[nodiscard]] bool send(std::uint16_t, std::span<const std::uint8_t> body) override {
        last_size = body.size();
        benchmark::DoNotOptimize(body.data());
        return true;
    }
    platform::realtime::SubscriptionId subscribe(platform::realtime::MessageHandler) override {
        return 1;
    }
    void unsubscribe(platform::realtime::SubscriptionId) override {}
};

class FixedDevice final : public platform::device::DeviceIdentity {
  public:
    [[nodiscard]] std::string unique_identifier() override {
        return "0123456789abcdef0123456789abcdef";
    }
    [[nodiscard]] platform::device::IdentifierResult android_id() override {
        return {"0123456789abcdef", {}};
    }
};

struct Request {
    const char* name;
    std::function<void(game::NetworkingManager&)> send;
};

const std::vector<Request>& requests() {
    static const std::vector<Request> table = {
        {"GetInitialData", [](auto& m) { m.GetInitialData("player@example.org"); }},
        {"back_to_logging_in", [](auto& m) { m.back_to_logging_in(); }},
        {"click", [](auto& m) { m.click(); }},
        {"buy", [](auto& m) { m.buy("c12a"); }},
        {"buyAll", [](auto& m) { m.buyAll("u7c", 25); }},
        {"advert_completed", [](auto& m) { m.advert_completed("sceneaudio", 1); }},
        {"fetch_rankings", [](auto& m) { m.fetch_rankings(); }},
        {"fetch_enj_balance", [](auto& m) { m.fetch_enj_balance(); }},
        {"buyBoost", [](auto& m) { m.buyBoost(3); }},
        {"ping_server", [](auto& m) { m.ping_server(); }},
        {"axe", [](auto& m) { m.axe(17); }},
    };
    return table;
}

// Every request without a body shares one path (request with an empty writer); the table above
// keeps one of them as its representative.
void BM_EncodeRequest(benchmark::State& state) {
    const Request& request = requests()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(request.name);
    platform::ManualClock clock;
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = "."}};
    FixedDevice device;
    platform::Services services;
    services.device = &device;
    engine.set_services(services);
    auto& library = engine.create_object("Library").add_component<game::Library>();
    library.strings["email"] = "player@example.org";
    auto link = std::make_unique<CountingLink>();
    CountingLink& counting = *link;
    game::NetworkingManager& manager = *game::NetworkingManager::Instance(engine, std::move(link));
    for (auto _ : state) {
        request.send(manager);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * counting.last_size));
}
BENCHMARK(BM_EncodeRequest)->DenseRange(0, 10);

}  // namespace
