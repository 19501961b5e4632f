#pragma once

// What an owner hands to objects that outlive it (an advert network, the consent service, the
// realtime client), taken back when the owner goes.
//
//   Subscription   one handler held by a longer-lived source; destroying it (or release())
//                  takes the handler back. Safe when the source has already gone.
//   Subscriptions  everything one owner has handed out: subscriptions kept with keep(), and
//                  one-shot callbacks wrapped with guard(), which run only while the owner is
//                  there. release_all() takes it all back at once, and for good: what is kept
//                  afterwards is released at once and guarded callbacks never run again.
//
// Every behaviour owns a Subscriptions, which the engine releases when it retires the behaviour,
// so a screen cannot leave a handler of its own behind in a service that outlives its scene.
// Main thread only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> release) : release_(std::move(release)) {}
    ~Subscription() { release(); }
    Subscription(Subscription&& other) noexcept : release_(std::exchange(other.release_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            release();
            release_ = std::exchange(other.release_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void release() {
        if (auto release = std::exchange(release_, {})) {
            release();
        }
    }
    [[nodiscard]] bool held() const { return static_cast<bool>(release_); }

  private:
    std::function<void()> release_;
};

class Subscriptions {
  public:
    Subscriptions() = default;
    ~Subscriptions() { release_all(); }
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

    void keep(Subscription subscription) {
        if (released_) {
            subscription.release();
            return;
        }
        held_.push_back(std::move(subscription));
    }

    // The callback, run only while these subscriptions are held.
    template <class F>
    [[nodiscard]] auto guard(F callback) const {
        return [alive = std::weak_ptr<const int>(alive_),
                callback = std::move(callback)](auto&&... args) mutable {
            if (!alive.expired()) {
                callback(std::forward<decltype(args)>(args)...);
            }
        };
    }

    void release_all() {
        released_ = true;
        alive_.reset();
        // Released newest first; a release that keeps something more is released at once above.
        auto held = std::move(held_);
        held_.clear();
        while (!held.empty()) {
            held.pop_back();
        }
    }

    [[nodiscard]] bool released() const { return released_; }
    [[nodiscard]] std::size_t size() const { return held_.size(); }

  private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    std::vector<Subscription> held_;
    bool released_ = false;
};

}  // namespace platform
