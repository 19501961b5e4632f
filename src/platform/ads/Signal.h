#pragma once

// A list of handlers that a network calls back, each under an id the network hands out (unique
// across all of its signals, so one detach(id) can ask each signal in turn).
// emit() walks a copy, so a handler may attach or detach while it runs.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::ads {

using HandlerId = std::uint64_t;

template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    HandlerId attach(HandlerId id, Handler handler) {
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    // False when the id is not attached here.
    bool detach(HandlerId id) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->first == id) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    void emit(Args... args) const {
        const auto copy = handlers_;
        for (const auto& entry : copy) {
            entry.second(args...);
        }
    }
    [[nodiscard]] std::size_t size() const { return handlers_.size(); }

  private:
    std::vector<std::pair<HandlerId, Handler>> handlers_;
};

}  // namespace platform::ads
