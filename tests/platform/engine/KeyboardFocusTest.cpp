// Keyboard play: the focus order over what the screen shows, Tab and Shift+Tab, Enter, Escape on
// the top panel, and the focus a vanished control takes with it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The KeyboardFocus under test stands apart from the engine's own keyboard(). Candidates are
// handed to it directly, so a test picks layers and positions without building a layout.
class KeyboardFocusTest : public ::testing::Test {
  protected:
    // A control that writes "<name>.click" when clicked.
    FocusCandidate control(const std::string& name, int layer, float top, float left,
                           int order = 0) {
        GameObject& object = world.add_recorder(name).game_object();
        object.add_component<Button>();
        // The last value marks a close control, here taken from the name's ending.
        return {&object, layer, top, left, order, name.ends_with("_close")};
    }
    // Moves one step at a time and notes where the focus lands. A step that focuses nothing is
    // noted as "(none)", which avoids a null object and shows up in the comparison.
    std::vector<std::string> visit(int steps, int direction) {
        std::vector<std::string> names;
        for (int i = 0; i < steps; ++i) {
            focus.move(direction);
            names.push_back(focus.focused() ? focus.focused()->name() : "(none)");
        }
        return names;
    }
    Engine& engine() { return world.engine(); }

    EngineWorld world;
    // Declared after world, so it is destroyed before the objects its candidates point to.
    KeyboardFocus focus;
};

// Layer 3 comes before layer 0, and within it 1500 is higher up than 1200. In layer 0 the explicit
// order -1 goes ahead of the zeros, then TopBar at 1900. Tops of 100 and 102 count as one row, so
// left decides: NavLeft at 0, then NavRight at 800.
TEST_F(KeyboardFocusTest, FollowsTheTopPanelThenRowsThenColumnsUnlessTheLayoutOrders) {
    focus.set_candidates({
        control("NavLeft", 0, 100, 0),
        control("TopBar", 0, 1900, 500),
        control("NavRight", 0, 102, 800),  // the same row as NavLeft, a little higher
        control("Panel_close", 3, 1500, 900),
        control("Panel_ok", 3, 1200, 100),
        control("Named_first", 0, 50, 50, -1),
    });
    // The seventh step wraps from the last of six controls back to the first.
    EXPECT_THAT(visit(7, +1), ElementsAre("Panel_close", "Panel_ok", "Named_first", "TopBar",
                                          "NavLeft", "NavRight", "Panel_close"));
    // This drops the focus but keeps the candidates. Moving backwards with nothing focused enters
    // at the end of the order.
    focus.clear();
    EXPECT_THAT(visit(3, -1), ElementsAre("NavRight", "NavLeft", "TopBar"));
}

TEST_F(KeyboardFocusTest, AControlThatGoesAwayTakesTheFocusWithIt) {
    const auto a = control("A", 0, 200, 0);
    const auto b = control("B", 0, 100, 0);
    focus.set_candidates({a, b});
    focus.move(+1);
    // A is higher, so the first step lands on A and the second on B.
    focus.move(+1);
    ASSERT_EQ(focus.focused(), b.object);
    // The focus follows the object, not its place in the list handed in.
    focus.set_candidates({b, a});  // any order in, the same order out
    EXPECT_EQ(focus.focused(), b.object);
    focus.set_candidates({a});
    // When the focused control is missing from the new candidates the focus ends; it does not
    // slide on to A.
    EXPECT_EQ(focus.focused(), nullptr);
    focus.set_candidates({});
    // Moving among no candidates must leave the focus empty.
    focus.move(+1);
    EXPECT_EQ(focus.focused(), nullptr);
}

TEST_F(KeyboardFocusTest, EnterClicksTheFocusedControlAsAPointerWould) {
    focus.set_candidates({control("A", 0, 200, 0), control("B", 0, 100, 0)});
    world.take_log();
    // With nothing focused there is nothing to click: activate says so, and the log checked below
    // holds no entry from this call.
    EXPECT_FALSE(focus.activate(engine()));
    // A backward step from no focus lands on the last control, B.
    focus.move(-1);
    EXPECT_TRUE(focus.activate(engine()));
    EXPECT_THAT(world.take_log(), ElementsAre("B.click"));
}

TEST_F(KeyboardFocusTest, EscapeClicksTheCloseControlOfTheTopPanelOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> controls;  // "name:layer"
        bool closed;
        std::vector<std::string> log;
    };
    // Layer 0 is the screen itself, not a panel, so its close control is left alone. In the last
    // case layer 5 is on top without a close control, and Escape must not fall through to the one
    // on layer 2.
    const std::vector<Case> cases = {
        {"no panel", {"Screen_close:0", "Button:0"}, false, {}},
        {"top panel", {"Low_close:2", "High_ok:5", "High_close:5"}, true, {"High_close.click"}},
        {"panel without close", {"Low_close:2", "High_ok:5"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so the log holds nothing from controls of earlier cases.
        EngineWorld local;
        std::vector<FocusCandidate> candidates;
        // Lowered by 100 before each use: the first control sits at 900, the next at 800, in the
        // order listed.
        float top = 1000;
        for (const auto& control : c.controls) {
            const auto colon = control.find(':');
            const std::string name = control.substr(0, colon);
            GameObject& object = local.add_recorder(name).game_object();
            object.add_component<Button>();
            candidates.push_back({&object, std::stoi(control.substr(colon + 1)), top -= 100, 0, 0,
                                  name.ends_with("_close")});
        }
        KeyboardFocus keys;
        keys.set_candidates(candidates);
        local.take_log();
        EXPECT_EQ(keys.close_top_panel(local.engine()), c.closed);
        EXPECT_EQ(local.take_log(), c.log);
    }
}

TEST_F(KeyboardFocusTest, IsOffAgainAfterASceneChange) {
    world.data.write_scene("Next", nlohmann::json::array());
    // The engine's own keyboard is used here, since loading a scene is what has to reset it.
    engine().keyboard().set_enabled(true);
    ASSERT_TRUE(engine().load_scene_now("Next"));
    EXPECT_FALSE(engine().keyboard().enabled());
    EXPECT_THAT(engine().keyboard().order(), IsEmpty());
}

}  // namespace
}  // namespace platform::engine_test
