/*
 * Shows a long list through a few row views. Input methods only change the offset and velocity;
 * update() turns velocity into offset and then calls layout_rows(), which sizes the pool when
 * needed, places the views and asks the data source for rows that a slot does not already hold.
 * The offset is clamped before layout, because row indexes are computed from it as unsigned
 * numbers.
 */
#include "platform/engine/RecyclingList.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"

namespace platform {

namespace {

// Below this speed (layout units per second) a glide has stopped.
constexpr float kRestingSpeed = 5.0f;
// How quickly the drag's velocity follows the pointer: the share of a new frame's speed per
// second of frames.
constexpr float kDragVelocityFollow = 10.0f;

}  // namespace

void RecyclableScrollRect::configure(const nlohmann::json& fields) {
    row_template_ = fields.value("row_template", row_template_);
    row_height_ = fields.value("row_height", row_height_);
    spacing_ = fields.value("spacing", spacing_);
    // At 0 a glide ends after one frame; at 1 it keeps its speed until it reaches an end.
    deceleration_rate_ =
        std::clamp(fields.value("deceleration_rate", deceleration_rate_), 0.0f, 1.0f);
    wheel_rows_ = std::max(0.0f, fields.value("wheel_rows", wheel_rows_));
}

void RecyclableScrollRect::set_data_source(RecyclingListDataSource* source) {
    source_ = source;
    reload_data();
}

// Calls the source before returning, since layout_rows() runs here and not at the next update.
void RecyclableScrollRect::reload_data() {
    count_ = source_ != nullptr ? source_->GetItemCount() : 0;
    for (auto& slot : pool_) {
        slot.row = kNoRow;  // refilled by the next layout
    }
    clamp_offset();
    layout_rows();
}

float RecyclableScrollRect::max_offset() const {
    // The last row has no gap after it: 10 rows of 100 with spacing 10 make 1090, so a viewport of
    // 500 can scroll by 590. An empty or short list gives 0.
    const float content = static_cast<float>(count_) * row_pitch() - spacing_;
    return std::max(0.0f, content - game_object().transform().size.y);
}

void RecyclableScrollRect::clamp_offset() {
    const float clamped = std::clamp(offset_, 0.0f, max_offset());
    if (clamped != offset_) {
        offset_ = clamped;
        velocity_ = 0;  // a glide ends at either end
    }
}

void RecyclableScrollRect::scroll_to(float offset) {
    offset_ = offset;
    clamp_offset();
}

void RecyclableScrollRect::scroll_to_row(std::size_t index) {
    velocity_ = 0;
    scroll_to(static_cast<float>(index) * row_pitch());
}

void RecyclableScrollRect::scroll_by(float delta) {
    scroll_to(offset_ + delta);
}

void RecyclableScrollRect::begin_drag() {
    dragging_ = true;
    velocity_ = 0;
    drag_moved_ = 0;
}

void RecyclableScrollRect::drag_by(float delta) {
    scroll_by(delta);
    drag_moved_ += delta;
}

// Leaves velocity_ as the drag built it, which is what update() then glides on.
void RecyclableScrollRect::end_drag() {
    dragging_ = false;
    drag_moved_ = 0;
}

void RecyclableScrollRect::fling(float velocity) {
    velocity_ = velocity;
}

void RecyclableScrollRect::wheel(float notches) {
    velocity_ = 0;
    scroll_by(notches * wheel_rows_ * row_pitch());
}

void RecyclableScrollRect::update() {
    const auto dt = static_cast<float>(time().unscaled_delta_time());
    if (dragging_) {
        if (dt > 0) {
            const float follow = std::min(1.0f, dt * kDragVelocityFollow);
            // Blends towards this frame's speed: 10 units in 0.02 s is 500 per second, and a
            // follow of 0.2 takes the velocity from 0 to 100. A pointer held still pulls it back
            // towards 0, so a drag that pauses before release glides little.
            velocity_ += (drag_moved_ / dt - velocity_) * follow;
        }
        drag_moved_ = 0;
    } else if (velocity_ != 0 && dt > 0) {
        offset_ += velocity_ * dt;
        // The power of dt makes the slowing independent of frame rate: two frames of 0.5 s leave
        // the same share as one of 1 s.
        velocity_ *= std::pow(deceleration_rate_, dt);
        if (std::fabs(velocity_) < kRestingSpeed) {
            velocity_ = 0;
        }
        clamp_offset();
    }
    layout_rows();
}

void RecyclableScrollRect::ensure_pool() {
    const float viewport = game_object().transform().size.y;
    // Only a change of viewport height gets past this; layout_rows() sets the width each time.
    if (pooled_for_height_ == viewport || row_template_.empty()) {
        return;
    }
    if (pool_.empty()) {
        // The first row tells the row height when the layout does not.
        GameObject* first = engine().instantiate(row_template_, &game_object());
        if (first == nullptr) {
            row_template_.clear();  // logged by instantiate; do not try every frame
            return;
        }
        if (row_height_ <= 0) {
            row_height_ = std::max(1.0f, first->transform().size.y);
        }
        pool_.push_back(Slot{first});
    }
    // For a viewport of 500 and a pitch of 110 this is 5 + 1 = 6, enough for a row cut off at both
    // the top and the bottom.
    const auto wanted = static_cast<std::size_t>(std::ceil(viewport / row_pitch())) + 1;
    while (pool_.size() < wanted) {
        GameObject* view = engine().instantiate(row_template_, &game_object());
        if (view == nullptr) {
            break;
        }
        pool_.push_back(Slot{view});
    }
    // A viewport that shrank keeps its extra rows hidden; rows map to slots by the pool's size.
    for (auto& slot : pool_) {
        // A new pool size moves rows to other slots (row 8 is slot 2 of 6 but slot 1 of 7), so
        // what each slot held no longer counts.
        slot.row = kNoRow;
    }
    // Set even when the loop above stopped early, so a smaller pool is kept until the height
    // changes.
    pooled_for_height_ = viewport;
}

std::size_t RecyclableScrollRect::first_visible_row() const {
    if (count_ == 0) {
        return 0;
    }
    const auto row = static_cast<std::size_t>(std::floor(offset_ / row_pitch()));
    return std::min(row, count_ - 1);
}

void RecyclableScrollRect::layout_rows() {
    ensure_pool();
    if (pool_.empty()) {
        return;
    }
    const float viewport = game_object().transform().size.y;
    const float width = game_object().transform().size.x;
    const std::size_t first = first_visible_row();
    const std::size_t size = pool_.size();
    used_.assign(size, 0);
    // With a pitch of 110, a pool of 6, a viewport of 500 and offset 250, rows 2 to 6 are placed
    // in slots 2, 3, 4, 5 and 0. Row 7 would start at 520, so the loop breaks and slot 1 is hidden
    // below.
    for (std::size_t row = first; row < count_ && row < first + size; ++row) {
        const float top = static_cast<float>(row) * row_pitch() - offset_;
        if (top >= viewport) {
            break;
        }
        Slot& slot = pool_[row % size];
        used_[row % size] = 1;
        RectTransform& rect = slot.view->transform();
        rect.anchor = {0.5f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        rect.position = {0.0f, -top, rect.position.z};
        rect.size = {width, row_height_};
        slot.view->set_active(true);
        // A row that stays in its slot is only moved; the source is asked again only when the slot
        // changes rows.
        if (slot.row != row) {
            slot.row = row;
            ++fills_;
            if (source_ != nullptr) {
                source_->SetCell(*slot.view, row);
            }
        }
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (used_[i] == 0) {
            pool_[i].view->set_active(false);
            // Forgetting the row means it is filled afresh when it scrolls back in.
            pool_[i].row = kNoRow;
        }
    }
}

GameObject* RecyclableScrollRect::row_view(std::size_t index) const {
    if (pool_.empty() || index >= count_) {
        return nullptr;
    }
    const Slot& slot = pool_[index % pool_.size()];
    // Rows 2 and 8 share a slot in a pool of 6, so the slot must be checked for the row it holds
    // now.
    return slot.row == index && slot.view->active_self() ? slot.view : nullptr;
}

void register_recycling_list(BehaviourRegistry& registry) {
    registry.add<RecyclableScrollRect>(std::string(RecyclableScrollRect::kTypeName));
}

}  // namespace platform
