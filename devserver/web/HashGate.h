#pragma once

// Bounds how many password hashes the web service runs at once. Each Argon2id hash holds 64 MiB
// while it runs, so without a bound a flood of registrations or logins takes as much memory as
// it has connections. A request that finds every place taken waits a short time for one, then
// is refused ("Too Many Attempts"). Thread-safe.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace devserver::web {

class HashGate {
  public:
    // At most `places` hashes at once; a request waits at most `wait` for a place.
    HashGate(int places, std::chrono::milliseconds wait) : free_(places), wait_(wait) {}

    // Holds one place while it lives.
    class Place {
      public:
        Place(Place&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Place& operator=(Place&&) = delete;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() {
            if (gate_ != nullptr) {
                gate_->leave();
            }
        }

      private:
        friend class HashGate;
        explicit Place(HashGate& gate) : gate_(&gate) {}
        HashGate* gate_;
    };

    // A place, or nullopt when none came free within the wait.
    [[nodiscard]] std::optional<Place> enter();

  private:
    void leave();

    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
    const std::chrono::milliseconds wait_;
};

}  // namespace devserver::web
