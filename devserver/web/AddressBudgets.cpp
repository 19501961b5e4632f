#include "devserver/web/AddressBudgets.h"

#include <algorithm>

namespace devserver::web {

double AddressBudgets::wait_seconds(const std::string& address, double now) {
    std::scoped_lock lock(mutex_);
    const auto found = budgets_.find(address);
    if (found == budgets_.end() || found->second.admits(now)) {
        return 0.0;
    }
    return found->second.wait_seconds();
}

void AddressBudgets::charge(const std::string& address, std::size_t reply_bytes, double now) {
    std::scoped_lock lock(mutex_);
    auto [entry, added] = budgets_.try_emplace(
        address, realtime::CostBudget(rules_.tokens_per_second, rules_.burst, now));
    (void)entry->second.admits(now);  // refilled up to now before it pays
    entry->second.spend(realtime::request_cost(reply_bytes, rules_.bytes_per_token));
    if (added && budgets_.size() > forget_above_) {
        forget_full(now);
    }
}

void AddressBudgets::forget_full(double now) {
    std::erase_if(budgets_, [now](const auto& entry) { return entry.second.full(now); });
    // The table is swept again once it has doubled since, so sweeps stay rare however many
    // addresses are in debt at once.
    forget_above_ = std::max<std::size_t>(1024, budgets_.size() * 2);
}

std::size_t AddressBudgets::tracked() const {
    std::scoped_lock lock(mutex_);
    return budgets_.size();
}

}  // namespace devserver::web
