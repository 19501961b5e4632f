#pragma once

#include <set>
#include <vector>

namespace platform {

enum class Key { Tab, Return, Escape, Backspace, Space };

// Keys as behaviours poll them: a key pressed between two frames reads as "down" for the whole of
// the next frame, then is released.
class Input {
  public:
    [[nodiscard]] bool key_down(Key key) const { return down_.contains(key); }
    void press(Key key) { pending_.push_back(key); }

  private:
    friend class Engine;
    void begin_frame() {
        down_.clear();
        down_.insert(pending_.begin(), pending_.end());
        pending_.clear();
    }
    std::vector<Key> pending_;
    std::set<Key> down_;
};

}  // namespace platform
