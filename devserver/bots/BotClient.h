#pragma once

// One process's share of a load run: bots that connect, log in, ping every 5 seconds and tap
// (about one tap batch in four pings, or one every tap_every_ms), and the latencies of their
// answered requests. The load tool runs several of these in processes of their own, so that no
// process needs more descriptors than it may open.

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/realtime/Framing.h"

namespace devserver::bots {

// What a reply answered: the login, a keep-alive ping or a tap batch.
enum class Kind { Login = 0, Ping = 1, Tap = 2 };
inline constexpr const char* kKindNames[] = {"login", "ping", "tap"};
inline constexpr std::size_t kKinds = 3;

struct BotSettings {
    std::string version = "1.0.0";
    int tap_every_ms = 0;         // 0: about one tap batch in four pings
    bool spread_sources = false;  // speak from 127.0.0.2 and on past kBotsPerSource bots
};

// One source address has about 28,000 ports to connect from to one server port, fewer while old
// connections linger in TIME_WAIT: past this many
// bots, the next ones speak from the next loopback address (127.0.0.2, ...).
inline constexpr int kBotsPerSource = 10'000;
// The loopback address bot number index speaks from, when the bots are spread.
[[nodiscard]] inline std::string bot_source_address(int index) {
    return "127.0.0." + std::to_string(1 + index / kBotsPerSource);
}

// Latencies of every answered request, in microseconds, from all bots, per kind.
class Stats {
  public:
    void add(Kind kind, std::int64_t micros);
    [[nodiscard]] std::array<std::vector<std::int64_t>, kKinds> take();

    std::atomic<int> logged_in{0};
    std::atomic<bool> steady{false};  // keep-alive and tap latencies count only from then on
    std::atomic<int> failed{0};
    std::atomic<int> open{0};

  private:
    std::mutex mutex_;
    std::array<std::vector<std::int64_t>, kKinds> samples_;
};

class Bot : public std::enable_shared_from_this<Bot> {
  public:
    // index names the bot's account (botINDEX@bots.invalid) and device.
    Bot(asio::io_context& io, int index, const BotSettings& settings, Stats& stats);

    void start(const asio::ip::tcp::endpoint& endpoint);
    void stop();

  private:
    using Clock = std::chrono::steady_clock;

    void read();
    void on_frame(const platform::realtime::Frame& frame);
    void send_login();
    void send(std::uint16_t tag, Kind kind, std::vector<std::uint8_t> body = {});
    void schedule();
    void schedule_taps();

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer tap_timer_;
    int index_;
    const BotSettings& settings_;
    Stats& stats_;
    std::minstd_rand random_;
    std::array<std::uint8_t, 4096> buffer_{};
    platform::realtime::FrameDecoder decoder_{1u << 20};  // replies to a bot are small
    std::deque<std::pair<Kind, Clock::time_point>> pending_;
    bool logged_in_ = false;
    bool first_ = true;
    bool tap_first_ = true;
};

}  // namespace devserver::bots
