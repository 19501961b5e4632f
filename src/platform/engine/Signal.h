#pragma once

// A list of handlers that a longer-lived source (an advert network, a service) calls back. A
// handler is connected on behalf of an owner's Subscriptions, so it is taken back when its owner
// goes, and the owner can outlive the signal (a release then does nothing).
//
// emit() runs the handlers connected when it began; one released meanwhile (by an earlier handler
// of the same emit) is skipped, and one connected meanwhile waits for the next emit.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Subscription.h"

namespace platform {

template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    void connect(Subscriptions& owner, Handler handler) {
        prune();
        auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
        entries_.push_back(entry);
        owner.keep(Subscription([weak = std::weak_ptr<Entry>(entry)] {
            if (auto held = weak.lock()) {
                held->live = false;
            }
        }));
    }

    void emit(Args... args) {
        prune();
        const auto running = entries_;
        for (const auto& entry : running) {
            if (entry->live) {
                entry->handler(args...);
            }
        }
    }

    // Handlers still connected.
    [[nodiscard]] std::size_t size() const {
        std::size_t live = 0;
        for (const auto& entry : entries_) {
            live += entry->live ? 1 : 0;
        }
        return live;
    }

  private:
    struct Entry {
        Handler handler;
        bool live;
    };
    void prune() {
        std::erase_if(entries_, [](const auto& entry) { return !entry->live; });
    }

    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform
