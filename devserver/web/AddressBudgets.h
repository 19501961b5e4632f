#pragma once

// What the requests of one peer address may cost the web service, however many connections it
// opens: a budget per address (realtime::CostBudget), charged by the bytes of each reply (one
// token for a small one, one per bytes_per_token of a large one such as the rankings list). A
// request from an address in debt waits until its budget holds a token again.
//
// Only addresses whose budget is not full are kept: a full budget is as good as a new one, so
// the table holds at most the addresses that spent something in the last burst / rate seconds.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "devserver/realtime/CostBudget.h"

namespace devserver::web {

struct BudgetRules {
    double tokens_per_second = 512;
    double burst = 2048;
    std::size_t bytes_per_token = 4096;
};

class AddressBudgets {
  public:
    explicit AddressBudgets(BudgetRules rules) : rules_(rules) {}

    // now: monotonic seconds. Seconds until a request from address may be served (0: now).
    [[nodiscard]] double wait_seconds(const std::string& address, double now);
    // A served request from address, whose reply carried reply_bytes.
    void charge(const std::string& address, std::size_t reply_bytes, double now);
    // Addresses whose budget is not full (as of their last request).
    [[nodiscard]] std::size_t tracked() const;

  private:
    void forget_full(double now);

    BudgetRules rules_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, realtime::CostBudget> budgets_;
    std::size_t forget_above_ = 1024;
};

}  // namespace devserver::web
