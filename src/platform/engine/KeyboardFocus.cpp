/*
 * Moves a keyboard focus through a sorted list of controls and turns keys into clicks and
 * scrolling. The list has to be supplied through set_candidates() first; the focus itself is kept
 * apart as an object id. Lookups go through focused(), which matches that id against the current
 * list, so a focus whose control has left the list reads as none.
 */
#include "platform/engine/KeyboardFocus.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/RecyclingList.h"

namespace platform {

void KeyboardFocus::reset() {
    order_.clear();
    focused_ = 0;
    enabled_ = false;
    fields_keep_form_keys_ = false;
}

void KeyboardFocus::set_candidates(std::vector<FocusCandidate> candidates) {
    // Panels on top first; within one, the layout's order, then rows from the top down (a few
    // units of slack keep a row of slightly offset buttons one row) and left to right.
    constexpr float kRowSlack = 4.0f;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const FocusCandidate& a, const FocusCandidate& b) {
                         if (a.layer != b.layer) {
                             return a.layer > b.layer;
                         }
                         if (a.order != b.order) {
                             return a.order < b.order;
                         }
                         if (a.top > b.top + kRowSlack || b.top > a.top + kRowSlack) {
                             return a.top > b.top;
                         }
                         return a.left < b.left;
                     });
    order_ = std::move(candidates);
    // A focus that is still in the new list is kept, even when its position has changed.
    if (focused() == nullptr) {
        focused_ = 0;
    }
}

void KeyboardFocus::move(int step) {
    if (order_.empty()) {
        focused_ = 0;
        return;
    }
    const auto count = static_cast<long>(order_.size());
    const auto at = std::find_if(order_.begin(), order_.end(), [this](const FocusCandidate& c) {
        return c.object->id() == focused_;
    });
    long index = 0;
    if (at == order_.end()) {
        index = step >= 0 ? 0 : count - 1;
    } else {
        // The remainder of step is greater than -count, so adding count keeps the sum from going
        // negative. With 3 controls, Shift+Tab on the first gives (0 - 1 + 3) % 3 = 2, the last.
        index = ((at - order_.begin()) + step % count + count) % count;
    }
    focused_ = order_[static_cast<std::size_t>(index)].object->id();
}

GameObject* KeyboardFocus::focused() const {
    if (focused_ == 0) {
        return nullptr;
    }
    for (const auto& c : order_) {
        if (c.object->id() == focused_) {
            return c.object;
        }
    }
    return nullptr;
}

bool KeyboardFocus::panel_open() const {
    // The sort puts the highest layer first, so the front entry alone answers this.
    return !order_.empty() && order_.front().layer > 0;
}

bool KeyboardFocus::activate(Engine& engine) const {
    GameObject* object = focused();
    if (object == nullptr) {
        return false;
    }
    engine.pointer(*object, PointerEvent::Click);
    return true;
}

bool KeyboardFocus::close_top_panel(Engine& engine) {
    if (!panel_open()) {
        return false;
    }
    const int top = order_.front().layer;
    for (const auto& c : order_) {
        if (c.layer == top && c.panel_close) {
            // Cleared before the click, so that a focus set by whatever the click runs is not
            // wiped afterwards.
            focused_ = 0;
            engine.pointer(*c.object, PointerEvent::Click);
            return true;
        }
    }
    return false;
}

bool KeyboardFocus::scroll(float rows, float pages) const {
    GameObject* object = focused();
    auto* list = object ? object->get_component<RecyclableScrollRect>() : nullptr;
    if (list == nullptr) {
        return false;
    }
    list->stop();
    // A row is one row pitch and a page is the list's own height: with a pitch of 50 and a height
    // of 400, one row scrolls by 50 and one page by 400.
    list->scroll_by(rows * list->row_pitch() + pages * object->transform().size.y);
    return true;
}

}  // namespace platform
