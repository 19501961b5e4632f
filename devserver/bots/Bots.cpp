// delvora-bots: a load tool for the realtime server. It makes N bot accounts with login sessions
// in the server's database, opens N connections that each log in, ping every 5 seconds and tap
// now and then (or, with --tap-every, a tap batch every MS milliseconds), and reports how many
// connections it held and the reply latency (p50/p99).
//
//   delvora-bots --db FILE [--host 127.0.0.1] [--port 7780] [--count N] [--seconds S]
//                [--threads T] [--version TEXT] [--tap-every MS] [--hostile N] [--server-pid PID]
//
// --hostile N adds N connections that never log in and misbehave (HostileCrowd.h) for the whole
// run; --server-pid reports the server's resident memory per unauthenticated connection and per
// logged-in player.
//
// It talks to loopback addresses only and is bounded in count and running time.

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devserver/bots/HostileCrowd.h"
#include "devserver/realtime/Protocol.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/Passwords.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageWriter.h"

namespace {

namespace rt = platform::realtime;
using devserver::realtime::Tag;
using devserver::realtime::wire;
using Clock = std::chrono::steady_clock;

constexpr int kMaxBots = 20'000;
constexpr int kMaxSeconds = 600;
constexpr auto kPingEvery = std::chrono::seconds(5);

struct Options {
    std::string db;
    std::string host = "127.0.0.1";
    std::uint16_t port = 7780;
    int count = 100;
    int seconds = 30;
    int threads = 2;
    std::string version = "1.0.0";
    int tap_every_ms = 0;  // 0: about one tap batch in four pings
    int hostile = 0;       // connections of the hostile crowd (HostileCrowd.h)
    int server_pid = 0;    // when set, the server's resident memory is reported per connection
};

// What a reply answered: the login, a keep-alive ping or a tap batch.
enum class Kind { Login = 0, Ping = 1, Tap = 2 };
constexpr const char* kKindNames[] = {"login", "ping", "tap"};

// Latencies of every answered request, in microseconds, from all bots, per kind.
class Stats {
  public:
    void add(Kind kind, std::int64_t micros) {
        // Keep-alive and tap latencies count once every bot has logged in (steady state).
        if (kind != Kind::Login && !steady.load()) {
            return;
        }
        std::scoped_lock lock(mutex_);
        samples_[static_cast<std::size_t>(kind)].push_back(micros);
    }
    [[nodiscard]] std::array<std::vector<std::int64_t>, 3> take() {
        std::scoped_lock lock(mutex_);
        return std::move(samples_);
    }
    std::atomic<int> logged_in{0};
    std::atomic<bool> steady{false};
    std::atomic<int> failed{0};
    std::atomic<int> open{0};

  private:
    std::mutex mutex_;
    std::array<std::vector<std::int64_t>, 3> samples_;
};

class Bot : public std::enable_shared_from_this<Bot> {
  public:
    Bot(asio::io_context& io, int index, const Options& options, Stats& stats)
        : socket_(asio::make_strand(io)),
          timer_(socket_.get_executor()),
          tap_timer_(socket_.get_executor()),
          index_(index),
          options_(options),
          stats_(stats),
          random_(static_cast<unsigned>(index) * 7919u + 1u) {}

    void start(const asio::ip::tcp::endpoint& endpoint) {
        socket_.async_connect(endpoint, [self = shared_from_this()](asio::error_code error) {
            if (error) {
                self->stats_.failed++;
                return;
            }
            self->stats_.open++;
            self->read();
        });
    }

    void stop() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            asio::error_code ignored;
            self->timer_.cancel();
            self->tap_timer_.cancel();
            self->socket_.close(ignored);
        });
    }

  private:
    void read() {
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                           asio::error_code error, std::size_t n) {
            if (error) {
                self->stats_.open--;
                if (self->logged_in_) {
                    self->stats_.logged_in--;
                }
                return;
            }
            self->decoder_.feed(std::span<const std::uint8_t>(self->buffer_.data(), n));
            rt::Frame frame;
            while (self->decoder_.next(frame) == rt::FrameDecoder::Status::FrameReady) {
                self->on_frame(frame);
            }
            self->read();
        });
    }

    void on_frame(const rt::Frame& frame) {
        if (frame.is_command()) {
            if (rt::handshake_client_id(frame)) {
                send_login();
            }
            return;
        }
        if (frame.tag == wire(Tag::PLAYER_DATA) || frame.tag == wire(Tag::PING_SERVER) ||
            frame.tag == wire(Tag::CLICK)) {
            if (!pending_.empty()) {
                const auto [kind, sent] = pending_.front();
                pending_.pop_front();
                stats_.add(
                    kind, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent)
                              .count());
            }
            if (frame.tag == wire(Tag::PLAYER_DATA) && !logged_in_) {
                logged_in_ = true;
                stats_.logged_in++;
                schedule();
                if (options_.tap_every_ms > 0) {
                    schedule_taps();
                }
            }
        }
    }

    void send_login() {
        rt::MessageWriter w;
        const std::string id = std::to_string(index_);
        w.write_string("bot" + id + "@bots.invalid")
            .write_string(options_.version)
            .write_string("bot-device-" + id);
        send(Tag::SET_NAME, Kind::Login, w.take());
    }

    // Every request sent here is answered, in order, by one reply.
    void send(Tag tag, Kind kind, std::vector<std::uint8_t> body = {}) {
        pending_.emplace_back(kind, Clock::now());
        auto frame =
            std::make_shared<std::vector<std::uint8_t>>(rt::encode_frame(0, wire(tag), body));
        asio::async_write(socket_, asio::buffer(*frame),
                          [frame, self = shared_from_this()](asio::error_code, std::size_t) {});
    }

    // Every 5 s a ping; about one tap batch in four pings.
    void schedule() {
        // Spread the first ping over the interval so the bots do not ping in lockstep.
        const auto delay = first_ ? std::chrono::milliseconds(random_() % 5000)
                                  : std::chrono::milliseconds(kPingEvery);
        first_ = false;
        timer_.expires_after(delay);
        timer_.async_wait([self = shared_from_this()](asio::error_code error) {
            if (error) {
                return;
            }
            self->send(Tag::PING_SERVER, Kind::Ping);
            if (self->options_.tap_every_ms == 0 && self->random_() % 4 == 0) {
                self->send(Tag::CLICK, Kind::Tap);
            }
            self->schedule();
        });
    }

    // A tap batch every --tap-every milliseconds, the first at a random point of the interval.
    void schedule_taps() {
        const auto every = std::chrono::milliseconds(options_.tap_every_ms);
        const auto delay =
            tap_first_ ? std::chrono::milliseconds(random_() % every.count()) : every;
        tap_first_ = false;
        tap_timer_.expires_after(delay);
        tap_timer_.async_wait([self = shared_from_this()](asio::error_code error) {
            if (error) {
                return;
            }
            self->send(Tag::CLICK, Kind::Tap);
            self->schedule_taps();
        });
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer tap_timer_;
    int index_;
    const Options& options_;
    Stats& stats_;
    std::minstd_rand random_;
    std::array<std::uint8_t, 4096> buffer_{};
    rt::FrameDecoder decoder_{1u << 20};  // replies to a bot are small
    std::deque<std::pair<Kind, Clock::time_point>> pending_;
    bool logged_in_ = false;
    bool first_ = true;
    bool tap_first_ = true;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        try {
            if (arg == "--db") {
                options.db = value;
            } else if (arg == "--host") {
                options.host = value;
            } else if (arg == "--port") {
                options.port = static_cast<std::uint16_t>(std::stoul(value));
            } else if (arg == "--count") {
                options.count = std::stoi(value);
            } else if (arg == "--seconds") {
                options.seconds = std::stoi(value);
            } else if (arg == "--threads") {
                options.threads = std::stoi(value);
            } else if (arg == "--version") {
                options.version = value;
            } else if (arg == "--hostile") {
                options.hostile = std::stoi(value);
            } else if (arg == "--server-pid") {
                options.server_pid = std::stoi(value);
            } else if (arg == "--tap-every") {
                options.tap_every_ms = std::stoi(value);
            } else {
                return false;
            }
        } catch (const std::exception&) {
            return false;
        }
    }
    return !options.db.empty() && options.count >= 1 && options.count <= kMaxBots &&
           options.hostile >= 0 && options.hostile <= kMaxBots && options.server_pid >= 0 &&
           options.seconds >= 1 && options.seconds <= kMaxSeconds && options.threads >= 1 &&
           options.threads <= 64 && options.tap_every_ms >= 0 && options.tap_every_ms <= 60'000;
}

// Bot accounts share one password hash (hashing ten thousand times would take minutes) and
// each gets a fresh session, as a web login would give it.
bool prepare_accounts(const Options& options) {
    auto db = devserver::storage::Database::open(options.db, devserver::storage::core_migrations());
    if (!db) {
        return false;
    }
    const std::string hash =
        devserver::storage::hash_password(devserver::storage::new_session_token());
    std::scoped_lock lock(db->mutex());
    db->transaction([&] {
        auto account = db->prepare(
            "INSERT OR IGNORE INTO accounts(email, display_name, password_hash, created_at)"
            " VALUES(?, ?, ?, strftime('%s','now'))");
        // As a web login from the bots' own address would make it: a realtime login is accepted
        // only from the session's peer address, and the first one binds the bot's device.
        auto session = db->prepare(
            "INSERT OR REPLACE INTO sessions(account_id, token, created_at, peer_address,"
            " device_id, last_used_at)"
            " SELECT id, ?, strftime('%s','now'), ?, NULL, strftime('%s','now')"
            " FROM accounts WHERE email = ?");
        for (int i = 0; i < options.count; ++i) {
            const std::string email = "bot" + std::to_string(i) + "@bots.invalid";
            account.reset();
            account.bind(1, email).bind(2, "bot" + std::to_string(i)).bind(3, hash);
            account.execute();
            session.reset();
            session
                .bind(1,
                      devserver::storage::session_digest(devserver::storage::new_session_token()))
                .bind(2, options.host)
                .bind(3, email);
            session.execute();
        }
        // Every connection of a run comes from one loopback address: raise the server's caps to
        // hold them (it reads its settings once a second).
        auto cap = db->prepare("INSERT OR REPLACE INTO server_settings(key, value) VALUES(?, ?)");
        const std::string wanted = std::to_string(options.count + options.hostile + 64);
        for (const char* key : {"max_connections_per_address", "max_connections"}) {
            cap.reset();
            cap.bind(1, key).bind(2, wanted);
            cap.execute();
        }
    });
    return true;
}

void raise_descriptor_limit(int wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    const rlim_t need = static_cast<rlim_t>(wanted) + 64;
    if (limit.rlim_cur < need) {
        limit.rlim_cur = std::min(need, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < need) {
        std::cerr << "warning: descriptor limit " << limit.rlim_cur << " is below " << need << "\n";
    }
}

std::int64_t percentile(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

void print_latency(const char* name, const std::vector<std::int64_t>& sorted) {
    std::printf("  %-8s replies=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", name, sorted.size(),
                static_cast<double>(percentile(sorted, 0.50)) / 1000.0,
                static_cast<double>(percentile(sorted, 0.99)) / 1000.0,
                sorted.empty() ? 0.0 : static_cast<double>(sorted.back()) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: delvora-bots --db FILE [--host 127.0.0.1] [--port 7780] [--count N<="
                  << kMaxBots << "] [--seconds S<=" << kMaxSeconds
                  << "] [--threads T] [--version TEXT] [--tap-every MS] [--hostile N] "
                     "[--server-pid PID]\n";
        return 2;
    }
    asio::error_code error;
    const auto address = asio::ip::make_address(options.host, error);
    if (error || !address.is_loopback()) {
        std::cerr << "delvora-bots talks to loopback addresses only\n";
        return 2;
    }
    if (!prepare_accounts(options)) {
        std::cerr << "cannot prepare bot accounts in " << options.db << "\n";
        return 1;
    }
    raise_descriptor_limit(options.count + options.hostile);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the server reads the caps

    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < options.threads; ++i) {
        threads.emplace_back([&io] { io.run(); });
    }
    Stats stats;
    std::vector<std::shared_ptr<Bot>> bots;
    const asio::ip::tcp::endpoint endpoint(address, options.port);
    const auto rss_before = devserver::bots::resident_bytes(options.server_pid);
    devserver::bots::HostileCrowd crowd(io, endpoint, options.hostile);
    long long rss_hostile = rss_before;
    int hostile_measured = 0;
    if (options.hostile > 0) {
        crowd.start();
        // The silent and dripping two thirds stay; the oversized third comes and goes.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (crowd.open() < options.hostile * 2 / 3 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        hostile_measured = crowd.open();
        rss_hostile = devserver::bots::resident_bytes(options.server_pid);
    }
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(options.seconds);
    // Connect in waves so that the listen backlog is never overrun.
    constexpr int kWave = 250;
    for (int i = 0; i < options.count && Clock::now() < deadline; ++i) {
        bots.push_back(std::make_shared<Bot>(io, i, options, stats));
        bots.back()->start(endpoint);
        if (i % kWave == kWave - 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    while (stats.logged_in.load() + stats.failed.load() < options.count &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto ramp = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int logged_in_measured = stats.logged_in.load();
    const auto rss_players = devserver::bots::resident_bytes(options.server_pid);
    stats.steady = true;
    std::this_thread::sleep_until(deadline);
    const int held = stats.logged_in.load();
    const int open = stats.open.load();
    auto samples = stats.take();
    const int hostile_open = crowd.open();
    const int hostile_closed = crowd.closed_by_server();
    for (auto& bot : bots) {
        bot->stop();
    }
    crowd.stop();
    guard.reset();
    io.stop();
    for (auto& thread : threads) {
        thread.join();
    }
    std::printf("bots=%d connected=%d logged_in=%d connect_failures=%d ramp_s=%.1f steady_s=%.1f\n",
                options.count, open, held, stats.failed.load(), ramp, options.seconds - ramp);
    std::vector<std::int64_t> steady;
    for (std::size_t kind = 0; kind < samples.size(); ++kind) {
        auto& values = samples[kind];
        if (kind != static_cast<std::size_t>(Kind::Login)) {
            steady.insert(steady.end(), values.begin(), values.end());
        }
        std::sort(values.begin(), values.end());
        print_latency(kKindNames[kind], values);
    }
    std::sort(steady.begin(), steady.end());
    print_latency("ping+tap", steady);
    if (options.hostile > 0) {
        std::printf("hostile=%d open_at_end=%d closed_by_server=%d\n", options.hostile,
                    hostile_open, hostile_closed);
    }
    if (options.server_pid > 0 && rss_before > 0) {
        const auto per = [](long long bytes, int connections) {
            return connections > 0 ? static_cast<double>(bytes) / connections / 1024.0 : 0.0;
        };
        std::printf(
            "server_memory base_mb=%.1f per_unauthenticated_kb=%.2f (%d open) "
            "per_logged_in_kb=%.2f (%d logged in) total_mb=%.1f\n",
            static_cast<double>(rss_before) / (1 << 20),
            per(rss_hostile - rss_before, hostile_measured), hostile_measured,
            per(rss_players - rss_hostile, logged_in_measured), logged_in_measured,
            static_cast<double>(rss_players) / (1 << 20));
    }
    return held == options.count ? 0 : 1;
}
