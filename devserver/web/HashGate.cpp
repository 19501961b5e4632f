#include "devserver/web/HashGate.h"

namespace devserver::web {

std::optional<HashGate::Place> HashGate::enter() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait_, [&] { return free_ > 0; })) {
        return std::nullopt;
    }
    --free_;
    return Place(*this);
}

void HashGate::leave() {
    {
        std::scoped_lock lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

}  // namespace devserver::web
