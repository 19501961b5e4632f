#pragma once

// One process's share of a load run: bots that connect, log in, ping every 5 seconds and tap
// (about one tap batch in four pings, or one every tap_every_ms), and the latencies of their
// answered requests. A bot whose connection is lost reconnects by the game client's rules
// (ClientRules.h) and plays on; it keeps the tap batches the server acknowledged (TapLedger.h).
// The load tool runs several of these in processes of their own, so that no process needs more
// descriptors than it may open.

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

#include "devserver/bots/BotConnection.h"
#include "devserver/bots/ClientRules.h"
#include "devserver/bots/Outcomes.h"
#include "devserver/bots/TapLedger.h"
#include "platform/realtime/Framing.h"

namespace devserver::bots {

// What a reply answered: the login, a keep-alive ping, a tap batch or an update request.
enum class Kind { Login = 0, Ping = 1, Tap = 2, Update = 3 };
inline constexpr const char* kKindNames[] = {"login", "ping", "tap", "update"};
inline constexpr std::size_t kKinds = 4;

struct BotSettings {
    std::string version = "1.0.0";
    int tap_every_ms = 0;         // 0: about one tap batch in four pings
    bool spread_sources = false;  // speak from 127.0.0.2 and on past kBotsPerSource bots
    ClientTimings timings;
};

// One source address has about 28,000 ports to connect from to one server port, fewer while old
// connections linger in TIME_WAIT: past this many
// bots, the next ones speak from the next loopback address (127.0.0.2, ...).
inline constexpr int kBotsPerSource = 10'000;
// The loopback address bot number index speaks from, when the bots are spread.
[[nodiscard]] inline std::string bot_source_address(int index) {
    return "127.0.0." + std::to_string(1 + index / kBotsPerSource);
}

// Latencies of every answered request, in microseconds, from all bots, per kind; and what the
// bots' connections went through.
class Stats {
  public:
    void add(Kind kind, std::int64_t micros);
    [[nodiscard]] std::array<std::vector<std::int64_t>, kKinds> take();

    std::atomic<int> logged_in{0};           // bots in play now
    std::atomic<bool> steady{false};         // keep-alive and tap latencies count only from then on
    std::atomic<int> failed{0};              // bots whose first login never came through
    std::atomic<int> open{0};                // connections open now
    std::atomic<int> lost{0};                // connections lost while in play
    std::atomic<int> reconnects{0};          // bots back in play after a lost connection
    std::atomic<int> reconnect_failures{0};  // reconnects that did not open or got no handshake
    std::atomic<int> dropped{0};             // requests not sent because the link was down
    std::atomic<int> unanswered{0};          // requests whose reply never came
    std::atomic<int> logged_out{0};          // sessions the server ended or refused
    std::atomic<int> handshakes_late{0};     // connections not greeted within the wait
    std::atomic<long long> credited{0};      // tap batches the server acknowledged as credited

  private:
    std::mutex mutex_;
    std::array<std::vector<std::int64_t>, kKinds> samples_;
};

class Bot : public BotConnection::Listener, public std::enable_shared_from_this<Bot> {
  public:
    // index names the bot's account (botINDEX@bots.invalid) and device.
    Bot(asio::io_context& io, int index, const BotSettings& settings, Stats& stats);

    void start(const asio::ip::tcp::endpoint& endpoint);
    void stop();

    // Read once the bot's threads are done with it.
    [[nodiscard]] BotOutcome outcome() const;

    void on_handshake(BotConnection& connection) override;
    void on_frame(BotConnection& connection, const platform::realtime::Frame& frame) override;
    void on_end(BotConnection& connection, BotConnection::End end) override;

  private:
    using Clock = std::chrono::steady_clock;
    // Joining: the first login. Playing: the main screen's loop runs; the link may be down.
    enum class Phase { Joining, Playing, Done };

    void connect();
    void send_login(std::uint16_t tag);
    // False, counting it dropped, when the link is down.
    bool send(std::uint16_t tag, Kind kind, std::vector<std::uint8_t> body = {});
    void answered(Kind kind);
    void enter_play();
    void rejoin();
    // The session ended by the server: the player goes back to the title screen.
    void leave();
    void schedule_pings();
    void schedule_taps();
    void schedule_update();
    void tap();
    void update_request();

    Strand strand_;
    asio::steady_timer ping_timer_;
    asio::steady_timer tap_timer_;
    asio::steady_timer update_timer_;
    asio::ip::tcp::endpoint endpoint_;
    int index_;
    const BotSettings& settings_;
    Stats& stats_;
    std::minstd_rand random_;
    std::shared_ptr<BotConnection> link_;  // the current connection; null while down
    std::deque<std::pair<Kind, Clock::time_point>> pending_;
    Phase phase_ = Phase::Joining;
    bool in_play_ = false;             // logged in on the current connection and answered
    bool rejoining_ = false;           // logged back in, its first answer not yet come
    Clock::time_point update_from_{};  // the last update request or tap batch sent
    Clock::time_point lost_at_{};
    TapLedger ledger_;
    int reconnects_ = 0;
    int reconnect_failures_ = 0;
    std::int64_t longest_outage_ms_ = 0;
    bool first_ = true;
    bool tap_first_ = true;
};

}  // namespace devserver::bots
