// Decoding a full PLAYER_DATA body into the player record, and encoding each request, in bytes per
// second beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>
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

// A copy into a new buffer: it allocates as well as copies, as a decode into fresh storage would.
void BM_CopySnapshotBytes(benchmark::State& state) {
    const Bytes body = snapshot_body();
    for (auto _ : state) {
        Bytes copy(body);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CopySnapshotBytes);

// A plain memcpy of the body into a buffer made once: the cost of touching the bytes at all.
void BM_MemcpySnapshotBytes(benchmark::State& state) {
    const Bytes body = snapshot_body();
    Bytes copy(body.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), body.data(), body.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MemcpySnapshotBytes);

// The floor under any decode of the snapshot: its whole numbers are big-endian 32-bit words, and
// each must at least be loaded, byte-swapped and stored once. This swaps as many words of the
// body (one for each whole number of the snapshot) into a buffer made once.
void BM_ByteSwapSnapshotWords(benchmark::State& state) {
    const Bytes body = snapshot_body();
    std::size_t whole_numbers = 0;
    for (const auto& field : game::PlayerSnapshot::fields()) {
        whole_numbers += std::holds_alternative<std::int32_t game::Player::*>(field) ? 1 : 0;
    }
    const std::size_t count = std::min(whole_numbers, body.size() / 4);
    std::vector<std::uint32_t> words(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, body.data() + 4 * i, sizeof word);
            words[i] = __builtin_bswap32(word);
        }
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    state.counters["words"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 4));
}
BENCHMARK(BM_ByteSwapSnapshotWords);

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
    platform::Result<> connect(const std::string&, std::uint16_t) override { return {}; }
    [[nodiscard]] bool send(std::uint16_t, std::span<const std::uint8_t> body) override {
        last_size = body.size();
        benchmark::DoNotOptimize(body.data());
        return true;
    }
    platform::realtime::SubscriptionId subscribe(platform::realtime::MessageHandler) override {
        return 1;
    }
    void unsubscribe(platform::realtime::SubscriptionId) override {}
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }
};

class FixedDevice final : public platform::device::DeviceIdentity {
  public:
    [[nodiscard]] std::string unique_identifier() override {
        return "0123456789abcdef0123456789abcdef";
    }
    [[nodiscard]] platform::Result<std::string> android_id() override {
        return std::string("0123456789abcdef");
    }
};

struct Request {
    const char* name;
    std::function<void(game::NetworkingManager&)> send;
};

// Every request of the protocol, in the order of its tag table.
const std::vector<Request>& requests() {
    static const std::vector<Request> table = {
        {"GetInitialData", [](auto& m) { m.GetInitialData("player@example.org"); }},
        {"back_to_logging_in", [](auto& m) { m.back_to_logging_in(); }},
        {"click", [](auto& m) { m.click(); }},
        {"buy", [](auto& m) { m.buy("c12a"); }},
        {"buyAll", [](auto& m) { m.buyAll("u7c", 25); }},
        {"advert_start", [](auto& m) { m.advert_start(); }},
        {"advert_stop", [](auto& m) { m.advert_stop(); }},
        {"advert_completed", [](auto& m) { m.advert_completed("sceneaudio", 1); }},
        {"advert_completed_video", [](auto& m) { m.advert_completed_video(); }},
        {"video_watched", [](auto& m) { m.video_watched(); }},
        {"fetch_rankings", [](auto& m) { m.fetch_rankings(); }},
        {"fetch_previous_rankings", [](auto& m) { m.fetch_previous_rankings(); }},
        {"DeleteAccount", [](auto& m) { m.DeleteAccount(); }},
        {"pause", [](auto& m) { m.pause(); }},
        {"unpause", [](auto& m) { m.unpause(); }},
        {"maintenance", [](auto& m) { m.maintenance(); }},
        {"track_click", [](auto& m) { m.track_click(); }},
        {"fetch_update", [](auto& m) { m.fetch_update(); }},
        {"ratic", [](auto& m) { m.ratic(); }},
        {"boost_on", [](auto& m) { m.boost_on(); }},
        {"boost_off", [](auto& m) { m.boost_off(); }},
        {"videos_on", [](auto& m) { m.videos_on(); }},
        {"videos_off", [](auto& m) { m.videos_off(); }},
        {"fetch_enj_balance", [](auto& m) { m.fetch_enj_balance(); }},
        {"buyBoost", [](auto& m) { m.buyBoost(3); }},
        {"ping_server", [](auto& m) { m.ping_server(); }},
        {"axe", [](auto& m) { m.axe(17); }},
    };
    return table;
}

// A manager on a connected counting link, as the main screen has it once the game runs.
class RequestBench {
  public:
    RequestBench() {
        services_.device = &device_;
        engine_.set_services(services_);
        auto& library = engine_.create_object("Library").add_component<game::Library>();
        library.strings["email"] = "player@example.org";
        auto link = std::make_unique<CountingLink>();
        link_ = link.get();
        manager_ = game::NetworkingManager::Instance(engine_, std::move(link));
    }

    game::NetworkingManager& manager() { return *manager_; }
    [[nodiscard]] std::size_t last_size() const { return link_->last_size; }

  private:
    platform::ManualClock clock_;
    platform::Engine engine_{clock_, platform::Engine::Config{.data_dir = "."}};
    FixedDevice device_;
    platform::Services services_;
    CountingLink* link_ = nullptr;
    game::NetworkingManager* manager_ = nullptr;
};

void BM_EncodeRequest(benchmark::State& state) {
    const Request& request = requests()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(request.name);
    RequestBench bench;
    for (auto _ : state) {
        request.send(bench.manager());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.last_size()));
}
BENCHMARK(BM_EncodeRequest)->DenseRange(0, 26);

// A plain copy of as many bytes as the same request's body holds.
void BM_CopyRequestBytes(benchmark::State& state) {
    const Request& request = requests()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(request.name);
    RequestBench bench;
    request.send(bench.manager());
    const Bytes body(bench.last_size(), 0x5A);
    for (auto _ : state) {
        Bytes copy(body);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CopyRequestBytes)->DenseRange(0, 26);

}  // namespace
