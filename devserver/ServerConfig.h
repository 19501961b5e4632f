#pragma once

// What the dev server is told at start: where its database lives, where it listens, and the one
// clock that every time rule reads (tests hand in a platform::ManualClock).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/Clock.h"

namespace devserver {

struct ServerConfig {
    std::filesystem::path database = "delvora-dev.db";
    std::string bind_address = "127.0.0.1";
    std::uint16_t realtime_port = 7780;  // 0 picks a free port
    std::uint16_t web_port = 8080;       // 0 picks a free port
    // The proxies (HAProxy with send-proxy-v2) whose connections begin with a PROXY header naming
    // the client, on both ports; every per-address rule then acts on that client. Empty: no
    // connection's PROXY header is read. A proxy's connection without a valid header within the
    // deadline is closed.
    std::vector<std::string> trusted_proxies;
    std::chrono::milliseconds proxy_header_deadline{3000};
    // The base address that pages and images served by the web half are reached at, ending in
    // "/"; empty means "http://<bind_address>:<web port>/".
    std::string public_web_address;
    // Threads that serve the realtime connections.
    std::size_t realtime_threads = 4;
    // Threads that serve the web service, and how long a web request's headers (and then its
    // body) may take to arrive.
    std::size_t web_threads = 8;
    std::chrono::milliseconds web_request_deadline{10'000};
    // What the web requests of one peer address may cost, in tokens of 4 KiB of reply (a small
    // reply costs one): 2 MiB a second, in bursts of up to 8 MiB.
    double web_tokens_per_second_per_address = 512;
    double web_token_burst_per_address = 2048;
    // Login attempts per minute, and password-reset requests per hour, that one peer address and
    // one account may make on the web service.
    int logins_per_minute_per_address = 30;
    int logins_per_minute_per_account = 10;
    int resets_per_hour_per_address = 10;
    int resets_per_hour_per_account = 3;
    // Registrations per hour that one peer address may make.
    int registrations_per_hour_per_address = 10;
    // Password hashes (64 MiB each) the web service runs at once, and how long a request waits
    // for one of them before it is refused.
    int hashes_at_once = 4;
    std::chrono::milliseconds hash_wait{1000};
    // How long the game's writes gather before they are committed together.
    std::chrono::microseconds commit_interval{2000};
    // How often the write-ahead log is copied back into the database file.
    std::chrono::milliseconds checkpoint_interval{10};
    std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::RealClock>();
};

}  // namespace devserver
