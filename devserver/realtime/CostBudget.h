#pragma once

// What a peer may spend: a budget of tokens that refills at a steady rate up to a burst. A request
// is admitted while the budget holds at least one token and then pays what it cost, which may
// take the budget below zero; the debt is the wait before the next request. So a request is
// charged by what it costs the server (the bytes of its replies), not counted: a board of a
// megabyte costs as much as sixty-four small requests.

#include <algorithm>
#include <cstddef>

namespace devserver::realtime {

// The tokens a request costs: one, or one for every bytes_per_token of its replies when they
// carry more.
[[nodiscard]] inline double request_cost(std::size_t reply_bytes, std::size_t bytes_per_token) {
    return std::max(1.0, static_cast<double>(reply_bytes) / static_cast<double>(bytes_per_token));
}

class CostBudget {
  public:
    // now: monotonic seconds. It starts full.
    CostBudget(double tokens_per_second, double burst, double now)
        : rate_(tokens_per_second), burst_(burst), tokens_(burst), at_(now) {}

    // Refills up to now; whether a request may be served now.
    [[nodiscard]] bool admits(double now) {
        refill(now);
        return tokens_ >= 1.0;
    }
    // What an admitted request cost.
    void spend(double cost) { tokens_ -= cost; }
    // Seconds from the last refill until a request is admitted again (0: now).
    [[nodiscard]] double wait_seconds() const {
        return tokens_ >= 1.0 ? 0.0 : (1.0 - tokens_) / std::max(rate_, 1e-9);
    }
    [[nodiscard]] double tokens() const { return tokens_; }
    // Whether it is full at now: a budget that has paid every debt, as good as a new one.
    [[nodiscard]] bool full(double now) const {
        return tokens_ + std::max(0.0, now - at_) * rate_ >= burst_;
    }

  private:
    void refill(double now) {
        tokens_ = std::min(burst_, tokens_ + std::max(0.0, now - at_) * rate_);
        at_ = std::max(at_, now);
    }

    double rate_;
    double burst_;
    double tokens_;
    double at_;
};

}  // namespace devserver::realtime
