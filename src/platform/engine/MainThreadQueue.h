#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class Behaviour;

// Work handed to the main thread from another thread (the realtime client's network thread). Each
// item names its target behaviour by id, never by pointer: a target that died meanwhile is skipped.
// The engine drains the queue at the start of every frame, swapping it out under the lock and
// running it outside the lock.
class MainThreadQueue {
  public:
    using Work = std::function<void(Behaviour&)>;
    struct Item {
        std::uint64_t target;
        Work work;
    };

    void post(std::uint64_t target_behaviour, Work work) {
        std::lock_guard lock(mutex_);
        items_.push_back(Item{target_behaviour, std::move(work)});
    }
    [[nodiscard]] std::vector<Item> take() {
        std::vector<Item> out;
        std::lock_guard lock(mutex_);
        out.swap(items_);
        return out;
    }

  private:
    std::mutex mutex_;
    std::vector<Item> items_;
};

}  // namespace platform
