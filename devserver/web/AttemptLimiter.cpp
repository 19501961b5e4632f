#include "devserver/web/AttemptLimiter.h"

namespace devserver::web {

bool AttemptLimiter::allow(const std::string& key, std::int64_t now) {
    std::scoped_lock lock(mutex_);
    const std::int64_t window = window_.count();
    // Forget the windows that have ended, now and then, so the table stays as small as the
    // traffic of one window.
    if (now - last_sweep_ >= window) {
        std::erase_if(windows_,
                      [&](const auto& entry) { return now - entry.second.start >= window; });
        last_sweep_ = now;
    }
    auto& entry = windows_[key];
    if (now - entry.start >= window || now < entry.start) {
        entry = Window{now, 0};
    }
    if (entry.count >= limit_) {
        return false;
    }
    ++entry.count;
    return true;
}

int AttemptLimiter::used(const std::string& key, std::int64_t now) {
    std::scoped_lock lock(mutex_);
    const auto found = windows_.find(key);
    if (found == windows_.end() || now - found->second.start >= window_.count() ||
        now < found->second.start) {
        return 0;
    }
    return found->second.count;
}

}  // namespace devserver::web
