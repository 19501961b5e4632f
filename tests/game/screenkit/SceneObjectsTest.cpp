// The shared look-ups: what they find, and the one rule for what they do not: the game log names
// the element once and the caller goes on.

#include "game/screenkit/SceneObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/models/GameLog.h"
#include "game/screenkit/LoadingOverlay.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/time/Clock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace game {
namespace {

using platform::testing::LogCapture;

// Builds a small scene with one named object for each kind of component, so a test can ask for a
// name that is there, one that is absent, or an object of the wrong kind.
class SceneObjectsTest : public ::testing::Test {
  protected:
    SceneObjectsTest() : engine_(clock_, {.data_dir = dir_.path()}) {
        engine_.create_object("title").add_component<platform::Text>().text = "old";
        engine_.create_object("panel").add_component<platform::Canvas>();
        engine_.create_object("button").add_component<platform::Button>();
        engine_.create_object("picture").add_component<platform::Image>();
        engine_.create_object("switch").add_component<platform::Toggle>();
        engine_.create_object("field").add_component<platform::InputField>().text = "typed";
        engine_.create_object("bare");  // an object without any of those components
    }

    // The order of these members matters: engine_ is built from clock_ and the path of dir_, so
    // both must be declared before it, and they also outlive it on destruction.
    platform::testing::TempDir dir_{"delvora-screens"};
    platform::ManualClock clock_;
    platform::Engine engine_;
};

// Runs the same three questions through each look-up: a name that fits, a name that does not
// exist, and an object that lacks the component.
TEST_F(SceneObjectsTest, EachLookUpFindsItsKindAndNamesWhatIsMissing) {
    struct Case {
        const char* kind;  // as the log line names it
        const char* present;
        std::function<bool(const platform::Engine&, std::string_view)> found;
    };
    // The first text is the word used in the log, which is not always the component's name: a
    // Canvas is logged as a panel and an InputField as an input field.
    const std::vector<Case> cases{
        {"object", "bare",
         [](const auto& e, std::string_view n) { return find_object(e, n) != nullptr; }},
        {"text", "title",
         [](const auto& e, std::string_view n) { return find_text(e, n) != nullptr; }},
        {"panel", "panel",
         [](const auto& e, std::string_view n) { return find_canvas(e, n) != nullptr; }},
        {"button", "button",
         [](const auto& e, std::string_view n) { return find_button(e, n) != nullptr; }},
        {"image", "picture",
         [](const auto& e, std::string_view n) { return find_image(e, n) != nullptr; }},
        {"toggle", "switch",
         [](const auto& e, std::string_view n) { return find_toggle(e, n) != nullptr; }},
        {"input field", "field",
         [](const auto& e, std::string_view n) { return find_input_field(e, n) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new capture for each row, so the line counts below belong to this kind alone.
        LogCapture log;
        EXPECT_TRUE(c.found(engine_, c.present));
        EXPECT_FALSE(c.found(engine_, "nowhere"));
        // The object look-up is left out because "bare" does exist as an object and would be
        // found.
        if (std::string_view(c.kind) != "object") {
            // An object that exists but lacks the component is missing as that kind too.
            EXPECT_FALSE(c.found(engine_, "bare"));
        }
        // The log lines can be checked only when the game log is routed; the return values above
        // are checked either way.
        if (GameLog::routed()) {
            const std::string line = std::string("ERROR the ") + c.kind + " \"nowhere\" is missing";
            EXPECT_EQ(log.count(line), 1);
            EXPECT_EQ(log.count("ERROR the " + std::string(c.kind) + " \"" + c.present + "\""), 0);
            // One line for each miss: "nowhere" alone for objects, "nowhere" and "bare" for the
            // other kinds. A successful look-up must add none.
            const int expected_lines = std::string_view(c.kind) == "object" ? 1 : 2;
            EXPECT_EQ(log.lines().size(), static_cast<std::size_t>(expected_lines));
        }
    }
}

// The result of a write says whether the element was found, not what state it ended in.
TEST_F(SceneObjectsTest, WritesReportWhetherTheElementWasThere) {
    LogCapture log;
    EXPECT_TRUE(set_text(engine_, "title", "new"));
    EXPECT_EQ(find_text(engine_, "title")->text, "new");
    EXPECT_FALSE(set_text(engine_, "untitled", "x"));

    EXPECT_TRUE(set_panel_shown(engine_, "panel", false));
    EXPECT_FALSE(panel_shown(engine_, "panel"));
    // The panel was hidden just above, so the toggle has to show it.
    EXPECT_TRUE(toggle_panel(engine_, "panel"));
    EXPECT_TRUE(panel_shown(engine_, "panel"));
    EXPECT_FALSE(set_panel_shown(engine_, "nopanel", true));
    EXPECT_FALSE(toggle_panel(engine_, "nopanel"));
    EXPECT_FALSE(panel_shown(engine_, "nopanel"));

    EXPECT_TRUE(set_button_usable(engine_, "button", false));
    EXPECT_FALSE(find_button(engine_, "button")->interactable);
    EXPECT_FALSE(set_button_usable(engine_, "nobutton", true));

    EXPECT_EQ(input_text(engine_, "field"), "typed");
    // A missing field reads as an empty text, so a caller cannot tell it from one left blank; only
    // the log shows the difference.
    EXPECT_EQ(input_text(engine_, "nofield"), "");
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("ERROR the text \"untitled\""), 1);
        // Three calls name this panel: set, toggle and query. Each logs once, so the toggle must
        // not report its miss twice although it both reads and writes the state.
        EXPECT_EQ(log.count("ERROR the panel \"nopanel\""), 3);
        EXPECT_EQ(log.count("ERROR the button \"nobutton\""), 1);
        EXPECT_EQ(log.count("ERROR the input field \"nofield\""), 1);
    }
}

TEST_F(SceneObjectsTest, LoadingOverlayShowsAndHidesThePanelAndTheWalkingFigure) {
    // The panel is found under this fixed name, as attach is given only the name of the figure.
    auto& overlay_panel = engine_.create_object("Canvas_loading").add_component<platform::Canvas>();
    auto& figure = engine_.create_object("walker");
    LoadingOverlay overlay;
    overlay.attach(engine_, "walker");
    ASSERT_EQ(overlay.figure(), &figure);
    // Fetched after attach, because the figure starts without an animator and attach adds one.
    auto* animator = figure.get_component<platform::Animator>();
    ASSERT_NE(animator, nullptr) << "given an animator when it had none";
    EXPECT_EQ(animator->controller, LoadingOverlay::kFigureController);

    // Hiding comes first so that the checks after show prove a change. The panel is switched off
    // through its component, the figure as a whole object.
    overlay.hide();
    EXPECT_FALSE(overlay_panel.enabled);
    EXPECT_FALSE(figure.active_self());
    overlay.show();
    EXPECT_TRUE(overlay_panel.enabled);
    EXPECT_TRUE(figure.active_self());
    EXPECT_TRUE(animator->get_bool("walking"));
}

TEST_F(SceneObjectsTest, LoadingOverlayWithoutItsFigureStillCoversTheScreen) {
    auto& overlay_panel = engine_.create_object("Canvas_loading").add_component<platform::Canvas>();
    LogCapture log;
    LoadingOverlay overlay;
    overlay.attach(engine_, "no_walker");
    EXPECT_EQ(overlay.figure(), nullptr);
    overlay.hide();
    EXPECT_FALSE(overlay_panel.enabled);
    overlay.show();
    EXPECT_TRUE(overlay_panel.enabled);
    if (GameLog::routed()) {
        // Still one line after hide and show have both run, so the missing figure is reported by
        // attach and not again on each change.
        EXPECT_EQ(log.count("ERROR the object \"no_walker\""), 1);
    }
}

TEST_F(SceneObjectsTest, ScreenSettings) {
    // The 20 must come back as the target frame rate; the other settings are checked without being
    // passed in.
    apply_screen_settings(engine_, 20);
    const auto& app = engine_.application();
    EXPECT_TRUE(app.never_sleep);
    EXPECT_TRUE(app.run_in_background);
    EXPECT_EQ(app.vsync_count, 0);
    EXPECT_EQ(app.target_frame_rate, 20);
    EXPECT_EQ(app.culture, "en-GB");
}

}  // namespace
}  // namespace game
