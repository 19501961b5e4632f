/*
 * Builds a small scene of canvases and buttons, lays it out with place_scene and checks which
 * controls focus_candidates offers, in what order and on which layer. The fixture's helpers add
 * objects to one engine, and candidates() flattens the result into strings. It places the scene
 * afresh on each call, so a test can add a panel and ask again.
 */
#include "app/frontend/KeyboardRing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::frontend {
namespace {

using platform::GameObject;
using platform::Vec2;

// The reachable controls of a screen with a panel over half of it.
class KeyboardRingTest : public ::testing::Test {
  protected:
    KeyboardRingTest() : engine_(clock_, {.data_dir = ::testing::TempDir()}) {}

    GameObject& rect(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent) {
        GameObject& o = engine_.create_object(name, parent);
        o.transform().position = {pos.x, pos.y, 0};
        o.transform().size = size;
        return o;
    }
    GameObject& button(const std::string& name, Vec2 pos, GameObject* parent, bool usable = true) {
        GameObject& o = rect(name, pos, {100, 60}, parent);
        o.add_component<platform::Image>();
        o.add_component<platform::Button>().interactable = usable;
        return o;
    }
    // "name layer" of every candidate, with " close" for a panel's close control.
    std::vector<std::string> candidates() {
        std::vector<std::string> out;
        for (const auto& c : focus_candidates(place_scene(engine_))) {
            out.push_back(c.object->name() + " " + std::to_string(c.layer) +
                          (c.panel_close ? " close" : ""));
        }
        return out;
    }

    platform::ManualClock clock_;
    // Constructed from clock_, so it has to stay declared after it.
    platform::Engine engine_;
};

TEST_F(KeyboardRingTest, OnlyWhatAPointerReachesInThePanelItBelongsTo) {
    GameObject& screen = engine_.create_object("Screen");
    screen.add_component<platform::Canvas>();
    screen.transform().size = {1080, 1920};
    button("Top", {0, 800}, &screen);
    // Not interactable, so it must be missing from the list below although nothing covers it.
    button("Locked", {0, 600}, &screen, false);
    button("Screen_close", {0, 400}, &screen);  // a name alone makes no panel
    button("Covered", {0, -600}, &screen);
    ASSERT_THAT(candidates(), ::testing::ElementsAre("Top 0", "Screen_close 0", "Covered 0"));

    // A panel sorted above the screen, its backdrop over the lower half.
    GameObject& panel = engine_.create_object("Panel");
    panel.add_component<platform::Canvas>().sort_order = 10;
    panel.transform().size = {1080, 1920};
    // Centred at -480 and 960 high, it spans y from -960 to 0. That hides Covered (-630 to -570)
    // and leaves Top and Screen_close, both above 0, reachable.
    GameObject& backdrop = rect("Backdrop", {0, -480}, {1080, 960}, &panel);
    backdrop.add_component<platform::Image>();
    button("Panel_close", {400, -200}, &backdrop);
    const auto found = candidates();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], "Top 0");
    EXPECT_EQ(found[1], "Screen_close 0");
    // The first 11 characters are the name. The layer number after it is left open, except that it
    // must differ from the screen's 0.
    EXPECT_EQ(found[2].substr(0, 11), "Panel_close");
    EXPECT_TRUE(found[2].ends_with(" close")) << found[2];
    EXPECT_NE(found[2], "Panel_close 0 close");
}

}  // namespace
}  // namespace app::frontend
