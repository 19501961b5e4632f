// The recycling list: a small pool of row views laid top-down, each row filled when a view comes
// to show it; scrolling by offset, by row, by drag with its glide, and by the wheel; reloads after
// the rows change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineWorld.h"
#include "platform/engine/LayoutGroup.h"
#include "platform/engine/RecyclingList.h"

namespace platform::engine_test {
namespace {

// Rows "row 0" … "row N-1", written into the row view's Text; remembers what it was asked.
class NumberedRows final : public RecyclingListDataSource {
  public:
    explicit NumberedRows(std::size_t count) : count(count) {}
    std::size_t GetItemCount() override { return count; }
    void SetCell(GameObject& row, std::size_t index) override {
        asked.push_back(index);
        row.get_component_in_children<Text>()->text = prefix + std::to_string(index);
    }
    std::size_t count;
    std::string prefix = "row ";
    std::vector<std::size_t> asked;
};

// A 1000-unit viewport over rows 100 high: ten rows in view, eleven in the pool.
class RecyclingListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.data.write_prefab("Prefabs/Row", nlohmann::json::parse(R"({
            "name": "Row", "rect": {"size": [800, 100]},
            "components": [{"type": "Text", "text": ""}] })"));
        world.data.write_scene("List", nlohmann::json::parse(R"([
            {"name": "list", "rect": {"size": [800, 1000]},
             "components": [{"type": "RecyclableScrollRect",
                             "fields": {"row_template": "Prefabs/Row"}}]} ])"));
        ASSERT_TRUE(world.engine().load_scene_now("List"));
        list = dynamic_cast<RecyclableScrollRect*>(
            world.engine().find_behaviour(RecyclableScrollRect::kTypeName));
        ASSERT_NE(list, nullptr);
    }

    [[nodiscard]] std::string shown(std::size_t index) const {
        GameObject* view = list->row_view(index);
        return view == nullptr ? "(not on screen)" : view->get_component<Text>()->text;
    }
    [[nodiscard]] int active_rows() const {
        int active = 0;
        for (const auto& child : list->game_object().children()) {
            active += child->active_self() ? 1 : 0;
        }
        return active;
    }

    EngineWorld world;
    RecyclableScrollRect* list = nullptr;
};

TEST_F(RecyclingListTest, PoolsOnlyTheRowsInViewAndLaysThemTopDown) {
    NumberedRows rows(20'000);
    list->set_data_source(&rows);
    EXPECT_EQ(list->pool_size(), 11U);
    EXPECT_EQ(list->game_object().children().size(), 11U);
    EXPECT_EQ(rows.asked.size(), 10U);  // the rows in view; the spare waits for a half row
    EXPECT_EQ(shown(0), "row 0");
    EXPECT_EQ(shown(9), "row 9");
    EXPECT_EQ(shown(10), "(not on screen)");
    const auto& second = list->row_view(1)->transform();
    EXPECT_EQ(second.position.y, -100.0f);
    EXPECT_EQ(second.anchor, (Vec2{0.5f, 1.0f}));
    EXPECT_EQ(second.size, (Vec2{800.0f, 100.0f}));
    EXPECT_FLOAT_EQ(list->max_offset(), 20'000 * 100.0f - 1000.0f);
}

TEST_F(RecyclingListTest, ScrollingRefillsOnlyTheRowsThatComeIntoView) {
    NumberedRows rows(20'000);
    list->set_data_source(&rows);
    rows.asked.clear();

    struct Case {
        float offset;
        std::vector<std::size_t> filled;  // rows asked for, in order
        std::size_t first;
    };
    const std::vector<Case> cases = {
        {50, {10}, 0},       // half a row down: row 10 peeks in at the bottom
        {100, {}, 1},        // row 0 leaves; row 10 is already there
        {250, {11, 12}, 2},  // two more come in
        {150, {1}, 1},       // back up: row 1 again, in the view row 12 had; row 11 stays
    };
    for (const auto& c : cases) {
        list->scroll_to(c.offset);
        list->layout_rows();
        EXPECT_EQ(rows.asked, c.filled) << "offset " << c.offset;
        EXPECT_EQ(list->first_visible_row(), c.first) << "offset " << c.offset;
        rows.asked.clear();
    }
    list->scroll_to_row(19'995);  // as far as the end allows: the last ten rows in view
    list->layout_rows();
    EXPECT_FLOAT_EQ(list->offset(), list->max_offset());
    EXPECT_EQ(shown(19'999), "row 19999");
    EXPECT_EQ(shown(19'990), "row 19990");
    EXPECT_EQ(list->row_view(19'990)->transform().position.y, 0.0f);
    EXPECT_EQ(active_rows(), 10);
    EXPECT_EQ(list->game_object().children().size(), 11U);  // still the same eleven views
}

TEST_F(RecyclingListTest, AShortListHidesTheSpareViewsAndDoesNotScroll) {
    NumberedRows rows(3);
    list->set_data_source(&rows);
    EXPECT_EQ(active_rows(), 3);
    EXPECT_EQ(list->max_offset(), 0.0f);
    list->scroll_by(500);
    EXPECT_EQ(list->offset(), 0.0f);

    NumberedRows none(0);
    list->set_data_source(&none);
    EXPECT_EQ(active_rows(), 0);
    EXPECT_EQ(list->row_view(0), nullptr);
}

TEST_F(RecyclingListTest, ReloadRefillsTheRowsOnScreenWithTheNewRows) {
    NumberedRows rows(50);
    list->set_data_source(&rows);
    list->scroll_to_row(45);  // the end: rows 40 … 49
    world.frame(0.05);
    rows.count = 12;
    rows.prefix = "new ";
    list->reload_data();
    EXPECT_FLOAT_EQ(list->offset(), 200.0f);  // pulled back to the new end
    EXPECT_EQ(shown(2), "new 2");
    EXPECT_EQ(shown(11), "new 11");
    EXPECT_EQ(active_rows(), 10);
}

TEST_F(RecyclingListTest, ADragMovesWithThePointerAndGlidesOnToAStop) {
    NumberedRows rows(20'000);
    list->set_data_source(&rows);
    world.frame(0.05);
    list->begin_drag();
    for (int i = 0; i < 5; ++i) {
        list->drag_by(100);  // 100 units a frame of 0.05 s: 2,000 units per second
        world.frame(0.05);
    }
    EXPECT_FLOAT_EQ(list->offset(), 500.0f);
    EXPECT_GT(list->velocity(), 1000.0f);
    list->end_drag();

    float last = list->offset();
    int frames = 0;
    float previous_step = 1e9f;
    while (list->velocity() != 0.0f && frames < 1000) {
        world.frame(0.05);
        const float step = list->offset() - last;
        EXPECT_GT(step, 0.0f) << "frame " << frames;
        EXPECT_LE(step, previous_step) << "frame " << frames;  // slowing down
        previous_step = step;
        last = list->offset();
        ++frames;
    }
    EXPECT_LT(frames, 1000);  // it stops
    EXPECT_GT(list->offset(), 1000.0f);
    EXPECT_EQ(shown(list->first_visible_row()), "row " + std::to_string(list->first_visible_row()));
}

TEST_F(RecyclingListTest, AGlideStopsAtEitherEnd) {
    NumberedRows rows(30);  // 3,000 units of rows, 2,000 of them below the viewport
    list->set_data_source(&rows);
    list->fling(50'000);
    for (int i = 0; i < 20; ++i) {
        world.frame(0.05);
    }
    EXPECT_FLOAT_EQ(list->offset(), 2000.0f);
    EXPECT_EQ(list->velocity(), 0.0f);
    EXPECT_EQ(shown(29), "row 29");

    list->fling(-50'000);
    world.frame(0.05);
    world.frame(0.05);
    EXPECT_EQ(list->offset(), 0.0f);
    EXPECT_EQ(list->velocity(), 0.0f);
}

TEST_F(RecyclingListTest, AWheelNotchMovesThreeRowsAndStopsAGlide) {
    NumberedRows rows(20'000);
    list->set_data_source(&rows);
    world.frame(0.05);  // the engine's first frame has no time step yet
    list->wheel(1);
    world.frame(0.05);
    EXPECT_FLOAT_EQ(list->offset(), 3 * list->row_pitch());
    list->fling(5'000);
    list->wheel(-1);
    EXPECT_EQ(list->velocity(), 0.0f);
    world.frame(0.05);
    EXPECT_FLOAT_EQ(list->offset(), 0.0f);
    list->wheel(-1);  // no further than the top
    EXPECT_FLOAT_EQ(list->offset(), 0.0f);
}

}  // namespace
}  // namespace platform::engine_test

namespace platform::engine_test {
namespace {

// Rows dropped at local position 0 line up top-down in child order, hidden ones taking no room.
TEST(VerticalLayoutGroup, StacksTheActiveChildrenTopDown) {
    EngineWorld world;
    auto& list = world.engine().create_object("Rows");
    list.transform().size = {600, 500};
    auto& group = list.add_component<VerticalLayoutGroup>();
    group.configure(nlohmann::json{{"spacing", 5}});
    const float heights[] = {10, 100, 50, 80};
    std::vector<GameObject*> rows;
    for (const float h : heights) {
        rows.push_back(&world.engine().create_object("row", &list));
        rows.back()->transform().size = {20, h};
    }
    rows[2]->set_active(false);
    world.frame(0.05);
    const float tops[] = {0, -15, 0, -120};
    for (std::size_t i : {0U, 1U, 3U}) {
        EXPECT_EQ(rows[i]->transform().position.y, tops[i]) << i;
        EXPECT_EQ(rows[i]->transform().anchor, (Vec2{0.5f, 1.0f})) << i;
        EXPECT_EQ(rows[i]->transform().size.x, 600.0f) << i;
    }
}

// With the keyboard's focus on the list, an arrow key moves it a row and a page key a viewport.
TEST_F(RecyclingListTest, KeysScrollTheFocusedListByRowsAndPages) {
    NumberedRows rows(200);
    list->set_data_source(&rows);
    KeyboardFocus focus;
    EXPECT_FALSE(focus.scroll(1, 0));  // nothing focused
    focus.set_candidates({{&list->game_object(), 0, 1000, 0, 0, false}});
    focus.move(+1);
    ASSERT_TRUE(focus.scroll(1, 0));
    EXPECT_FLOAT_EQ(list->offset(), 100);
    ASSERT_TRUE(focus.scroll(0, 1));
    EXPECT_FLOAT_EQ(list->offset(), 1100);
    ASSERT_TRUE(focus.scroll(-1, -1));
    EXPECT_FLOAT_EQ(list->offset(), 0);
    ASSERT_TRUE(focus.scroll(0, -1));  // held at the top
    EXPECT_FLOAT_EQ(list->offset(), 0);
}

}  // namespace
}  // namespace platform::engine_test
