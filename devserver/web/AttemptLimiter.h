#pragma once

// Counts attempts per key (a peer address, an account) in a fixed window and refuses those past
// a limit: login, registration and password reset are capped per address and per account so that
// nobody can guess passwords at the speed of the hardware, or fill the outbox, from one machine or
// against one account. Kept in memory: a restart forgets the counts. Thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "devserver/ServerConfig.h"
#include "devserver/web/HashGate.h"

namespace devserver::web {

class AttemptLimiter {
  public:
    AttemptLimiter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}

    // Counts an attempt for key at now (Unix seconds); false when key has used up its window.
    [[nodiscard]] bool allow(const std::string& key, std::int64_t now);
    // Counts an attempt for key at now whatever the limit (a failure being remembered).
    void record(const std::string& key, std::int64_t now) { (void)allow(key, now); }
    // How many attempts key has made in its current window, counting none.
    [[nodiscard]] int used(const std::string& key, std::int64_t now);

  private:
    struct Window {
        std::int64_t start = 0;
        int count = 0;
    };
    const int limit_;
    const std::chrono::seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
    std::int64_t last_sweep_ = 0;
};

// The limits of the web scripts, as the server's settings give them.
struct WebAttemptLimits {
    explicit WebAttemptLimits(const ServerConfig& config)
        : login_per_address(config.logins_per_minute_per_address, std::chrono::minutes(1)),
          login_per_account(config.logins_per_minute_per_account, std::chrono::minutes(1)),
          reset_per_address(config.resets_per_hour_per_address, std::chrono::hours(1)),
          reset_per_account(config.resets_per_hour_per_account, std::chrono::hours(1)),
          login_failures(config.logins_per_minute_per_account, std::chrono::minutes(1)),
          register_per_address(config.registrations_per_hour_per_address, std::chrono::hours(1)),
          hashes(config.hashes_at_once, config.hash_wait) {}

    AttemptLimiter login_per_address;
    AttemptLimiter login_per_account;
    AttemptLimiter reset_per_address;
    AttemptLimiter reset_per_account;
    // Failed logins per peer address and account together: an account over its limit still
    // admits a login from an address that has not failed against it.
    AttemptLimiter login_failures;
    AttemptLimiter register_per_address;
    HashGate hashes;
};

}  // namespace devserver::web
