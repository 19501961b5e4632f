#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Behaviour.h"

namespace platform {

class GameObject;

// What a recycling list shows: how many rows there are, and what row `index` holds. The list asks
// for a row only when a pooled row view comes to show it, so the rows themselves may live
// anywhere (a vector of the game's records, a file, a computed sequence).
class RecyclingListDataSource {
  public:
    virtual ~RecyclingListDataSource() = default;
    [[nodiscard]] virtual std::size_t GetItemCount() = 0;
    // Writes row `index` into the row view `row` (an instance of the list's row template).
    virtual void SetCell(GameObject& row, std::size_t index) = 0;
};

// A vertical list that keeps a small pool of row views and reuses them as it scrolls: a board of
// 20,000 rows costs the same to draw and to scroll as one of 20.
//
// The list's own rectangle is the viewport. Rows are instances of the row template (a prefab,
// "row_template" in the layout) laid top-down under the list object, `row_height` apart (the
// template's own height unless the layout gives one) plus `spacing`. The pool holds as many rows
// as can be seen at once, plus one for the row half scrolled out; the row of index i always uses
// pool slot i mod pool size, so scrolling by one row refills one row view.
//
// Scrolling: `offset` is how far the content has moved up, in layout units, 0 at the top and at
// most content height − viewport height. A drag moves it with the pointer; when the drag ends,
// the list glides on with the drag's velocity, slowing by `deceleration_rate` per second (the
// fraction of velocity left after one second), and stops at either end. A wheel notch stops the
// glide and moves the list by `wheel_rows` rows (three, as desktops scroll).
//
// Layout fields: "row_template" (prefab path), "row_height", "spacing", "deceleration_rate",
// "wheel_rows" (rows per wheel notch).
class RecyclableScrollRect final : public Behaviour {
  public:
    static constexpr std::string_view kTypeName = "RecyclableScrollRect";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

    void configure(const nlohmann::json& fields) override;
    void update() override;

    // The data source is borrowed: it must outlive the list or be replaced first (null detaches).
    // Setting one reloads the list.
    void set_data_source(RecyclingListDataSource* source);
    [[nodiscard]] RecyclingListDataSource* data_source() const { return source_; }
    // Reads the row count again and refills every row on screen (after the rows changed).
    void reload_data();

    // --- scrolling
    void scroll_to(float offset);
    void scroll_to_row(std::size_t index);  // row `index` at the top (as far as the end allows)
    void scroll_by(float delta);
    void begin_drag();
    void drag_by(float delta);  // pointer movement up (positive) or down, in layout units
    void end_drag();
    void fling(float velocity);     // layout units per second, positive scrolls down the list
    void wheel(float notches);      // positive: towards the end of the list
    void stop() { velocity_ = 0; }  // halts a glide

    [[nodiscard]] float offset() const { return offset_; }
    [[nodiscard]] float max_offset() const;
    [[nodiscard]] float velocity() const { return velocity_; }
    [[nodiscard]] bool dragging() const { return dragging_; }
    [[nodiscard]] float row_pitch() const { return row_height_ + spacing_; }
    [[nodiscard]] std::size_t item_count() const { return count_; }

    // --- what is on screen
    [[nodiscard]] std::size_t pool_size() const { return pool_.size(); }
    // The first row whose view is at least partly in the viewport (0 when the list is empty).
    [[nodiscard]] std::size_t first_visible_row() const;
    // The row view showing row `index`, or null when that row is not on screen.
    [[nodiscard]] GameObject* row_view(std::size_t index) const;
    // How many times the list has asked the data source for a row (rows filled, ever).
    [[nodiscard]] std::uint64_t fills() const { return fills_; }

    // Places the pooled rows for the current offset now (update() does it every frame).
    void layout_rows();

  private:
    struct Slot {
        GameObject* view = nullptr;  // owned by the list object, as its child
        std::size_t row = kNoRow;
    };
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

    void ensure_pool();
    void clamp_offset();

    std::string row_template_;
    float row_height_ = 0;  // 0: the template's height
    float spacing_ = 0;
    float deceleration_rate_ = 0.135f;
    float wheel_rows_ = 3;

    RecyclingListDataSource* source_ = nullptr;
    std::size_t count_ = 0;
    std::vector<Slot> pool_;
    std::vector<char> used_;        // per slot, whether this layout placed a row in it
    float pooled_for_height_ = -1;  // viewport height the pool was sized for
    float offset_ = 0;
    float velocity_ = 0;
    bool dragging_ = false;
    float drag_moved_ = 0;  // drag movement since the last frame
    std::uint64_t fills_ = 0;
};

// Adds the list to the layout types by its type name.
class BehaviourRegistry;
void register_recycling_list(BehaviourRegistry& registry);

}  // namespace platform
