#pragma once

// Bounds how many password hashes the web service runs at once, and runs them where they cannot
// slow the game. Each Argon2id hash holds 64 MiB and a core while it runs, so without a bound a
// flood of registrations or logins takes as much memory as it has connections; and on the
// connections' own threads it would take the cores from the realtime players. A request that
// finds every place taken waits a short time for one, then is refused ("Too Many Attempts"); a
// request with a place hands its hash to one of the gate's own threads, which run at the lowest
// scheduling priority, and waits for it. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace devserver::web {

class HashGate {
  public:
    // At most `places` hashes at once; a request waits at most `wait` for a place.
    HashGate(int places, std::chrono::milliseconds wait);
    ~HashGate();
    HashGate(const HashGate&) = delete;
    HashGate& operator=(const HashGate&) = delete;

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

    // Runs `work` in a place on one of the gate's threads and hands back what it returned;
    // nullopt when no place came free within the wait. An exception of `work` reaches the caller.
    template <class Work>
    [[nodiscard]] auto run(Work work) -> std::optional<decltype(work())> {
        const auto place = enter();
        if (!place) {
            return std::nullopt;
        }
        auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
        auto result = task->get_future();
        hand_over([task] { (*task)(); });
        return result.get();
    }

  private:
    void leave();
    void hand_over(std::function<void()> job);
    void work_loop();

    std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
    const std::chrono::milliseconds wait_;

    // One thread per place, so a request holding a place always finds one idle.
    std::mutex jobs_mutex_;
    std::condition_variable job_waiting_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace devserver::web
