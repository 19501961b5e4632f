// Pointer and key input: button presses and when they are refused, toggles, input focus, pointer
// events heard by behaviours, and keys read for one frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "EngineWorld.h"

namespace platform::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Canvas_Main (Canvas){ Handler (Recorder), Panel{ Button (Button → Recorder.ping) } }
struct ButtonScreen {
    // Handler hangs on the canvas, beside the panel and not on the button, so a press has to look
    // its behaviour up elsewhere in the scene.
    ButtonScreen() {
        canvas_object = &engine().create_object("Canvas_Main");
        canvas = &canvas_object->add_component<Canvas>();
        handler = &world.add_recorder("Handler", canvas_object);
        panel = &engine().create_object("Panel", canvas_object);
        button_object = &engine().create_object("Button", panel);
        button = &button_object->add_component<Button>();
        // The three parts are behaviour, operation and target object, in that order.
        button->on_click = {"Recorder", "ping", ""};
        // Adding the recorder has already logged Handler.awake. Emptying the log last lets the
        // tests compare the whole log with what their own steps cause.
        world.take_log();
    }
    Engine& engine() { return world.engine(); }

    // The pointers below are borrowed from this world's engine. One of them dangles once its
    // object has been destroyed at the end of a frame.
    EngineWorld world;
    GameObject* canvas_object = nullptr;
    Canvas* canvas = nullptr;
    Recorder* handler = nullptr;
    GameObject* panel = nullptr;
    GameObject* button_object = nullptr;
    Button* button = nullptr;
};

class InputTest : public ::testing::Test, protected ButtonScreen {};

// Each failing case spoils one thing on a screen that otherwise works, so the result must name
// exactly that reason.
TEST(Press, RunsTheBoundOperationOnlyOnAUsableShownButton) {
    using Result = Engine::PressResult;
    struct Case {
        const char* name;
        // Changes the screen in place. It may also repoint button_object, as the last case does to
        // press the panel instead.
        std::function<void(ButtonScreen&)> arrange;
        Result result;
    };
    // Hidden covers four causes: the object itself inactive, an ancestor inactive, the canvas
    // disabled, and an ancestor waiting for destruction. In that last case no frame runs, so the
    // panel still exists and press must already refuse it.
    const Case cases[] = {
        {"usable and shown", [](ButtonScreen&) {}, Result::Pressed},
        {"not interactable", [](ButtonScreen& s) { s.button->interactable = false; },
         Result::NotInteractable},
        {"inactive", [](ButtonScreen& s) { s.button_object->set_active(false); }, Result::Hidden},
        {"inside an inactive panel", [](ButtonScreen& s) { s.panel->set_active(false); },
         Result::Hidden},
        {"on a hidden canvas", [](ButtonScreen& s) { s.canvas->enabled = false; }, Result::Hidden},
        {"being destroyed", [](ButtonScreen& s) { s.engine().destroy(*s.panel); }, Result::Hidden},
        {"bound to nobody", [](ButtonScreen& s) { s.button->on_click.behaviour = "Nobody"; },
         Result::NoTarget},
        {"bound to no operation", [](ButtonScreen& s) { s.button->on_click.operation = "pong"; },
         Result::NoTarget},
        {"bound to nothing", [](ButtonScreen& s) { s.button->on_click = {}; }, Result::NoTarget},
        {"not a button", [](ButtonScreen& s) { s.button_object = s.panel; }, Result::NotAButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, because the changes made by arrange are not undone.
        ButtonScreen screen;
        c.arrange(screen);
        EXPECT_EQ(screen.engine().press(*screen.button_object), c.result);
        if (c.result == Result::Pressed) {
            // No frame runs between the press and this check, so the bound operation must run
            // inside press itself.
            EXPECT_THAT(screen.world.take_log(), ElementsAre("Handler.ping"));
        } else {
            // A refusal must also leave the operation unrun; the returned result alone would not
            // show that.
            EXPECT_THAT(screen.world.take_log(), IsEmpty());
        }
    }
}

TEST_F(InputTest, ABindingWithATargetReachesThatObjectsBehaviour) {
    // With two Recorders in the scene, the behaviour name alone no longer tells which one answers;
    // the target decides.
    world.add_recorder("Second", canvas_object);
    world.take_log();
    button->on_click.target = "Second";
    EXPECT_EQ(engine().press(*button_object), Engine::PressResult::Pressed);
    EXPECT_THAT(world.take_log(), ElementsAre("Second.ping"));
    button->on_click.target = "Panel";  // an object without that behaviour
    // Handler could still answer ping, but a named target is not widened to other objects, so the
    // press finds nobody.
    EXPECT_EQ(engine().press(*button_object), Engine::PressResult::NoTarget);
}

TEST_F(InputTest, PointerEventsReachTheObjectsBehavioursAndAClickPresses) {
    // This recorder shares the button's object, so it logs under the name Button and hears the
    // pointer events sent there.
    auto& pointed = button_object->add_component<Recorder>(world.log, world.census);
    world.take_log();
    for (auto event : {PointerEvent::Enter, PointerEvent::Click, PointerEvent::Exit}) {
        engine().pointer(*button_object, event);
    }
    // The object's own behaviours hear the click before the press runs its binding, hence
    // Button.click ahead of Handler.ping. Enter and Exit press nothing, and Handler, on an
    // ancestor, hears no pointer event itself.
    EXPECT_THAT(world.take_log(),
                ElementsAre("Button.enter", "Button.click", "Handler.ping", "Button.exit"));
    // With both switched off, one empty log covers two things: no Button.click from the recorder
    // and no Handler.ping from the button.
    pointed.enabled = false;
    canvas->enabled = false;
    engine().pointer(*button_object, PointerEvent::Click);  // hidden: no press either
    EXPECT_THAT(world.take_log(), IsEmpty());
}

TEST_F(InputTest, AClickFlipsAToggleAndReportsTheChange) {
    auto& toggle = button_object->add_component<Toggle>();
    button_object->add_component<Recorder>(world.log, world.census);
    // The button shares the object with the toggle. Without clearing its binding, the click would
    // also log a ping from Handler.
    button->on_click = {};
    // Naming the target sends the report to the recorder on this object; Handler is a Recorder
    // too.
    toggle.on_value_changed = {"Recorder", "ping", "Button"};
    world.take_log();

    engine().pointer(*button_object, PointerEvent::Click);
    EXPECT_TRUE(toggle.is_on);
    EXPECT_THAT(world.take_log(), ElementsAre("Button.click", "Button.ping"));

    engine().set_toggle(toggle, true);  // no change, no report
    EXPECT_THAT(world.take_log(), IsEmpty());
    // A change made from code is reported just as one made by a click.
    engine().set_toggle(toggle, false);
    EXPECT_FALSE(toggle.is_on);
    EXPECT_THAT(world.take_log(), ElementsAre("Button.ping"));

    toggle.interactable = false;
    engine().pointer(*button_object, PointerEvent::Click);
    EXPECT_FALSE(toggle.is_on);
    // The object still hears the click; the toggle merely refuses to flip, and so has nothing to
    // report.
    EXPECT_THAT(world.take_log(), ElementsAre("Button.click"));
}

TEST_F(InputTest, AClickFocusesAnInputFieldAndFocusMovesOrEndsWithTheField) {
    auto& email_object = engine().create_object("LoginField_email", panel);
    auto& email = email_object.add_component<InputField>();
    auto& password_object = engine().create_object("LoginField_password", panel);
    auto& password = password_object.add_component<InputField>();
    EXPECT_EQ(engine().focused_field(), nullptr);

    engine().pointer(email_object, PointerEvent::Click);
    EXPECT_TRUE(email.is_focused());
    EXPECT_EQ(engine().focused_field(), &email);

    // One field holds the focus at a time: clicking the second takes it from the first without a
    // separate step.
    engine().pointer(password_object, PointerEvent::Click);
    EXPECT_FALSE(email.is_focused());
    EXPECT_TRUE(password.is_focused());

    email.interactable = false;
    engine().pointer(email_object, PointerEvent::Click);
    // A click on a field that is not interactable neither takes the focus nor clears the one
    // already held.
    EXPECT_EQ(engine().focused_field(), &password);

    // Just the component is destroyed here, not its object. The frame is needed because
    // destruction happens at its end.
    engine().destroy(password);
    world.frame();
    EXPECT_EQ(engine().focused_field(), nullptr);

    email.interactable = true;
    engine().focus(&email);
    // The field goes as part of a tree this time: the panel is its object's parent, and the focus
    // must end all the same.
    engine().destroy(*panel);
    world.frame();
    EXPECT_EQ(engine().focused_field(), nullptr);
}

// What is typed or pasted goes in whole characters only, as far as the field's limits allow:
// "名" is three bytes, "💎" four, "é" two.
TEST(InputFieldInsert, KeepsWithinTheLimitsInWholeCharacters) {
    struct Case {
        const char* before;
        const char* typed;
        // For both limits 0 means no limit: "ab" plus "cdef" with limits 4 and 0 stops at four
        // characters, whatever the bytes.
        int character_limit;
        int byte_limit;
        const char* after;
    };
    // With 10 bytes allowed, "1234567" plus a four-byte 💎 would make 11, so it is left out whole;
    // after "123456" it fits exactly and the x does not. Control characters are dropped and use up
    // no room: "a\nb" under a limit of 2 bytes still gives "ab".
    const Case cases[] = {
        {"", "gem", 0, 0, "gem"},           {"ab", "cdef", 4, 0, "abcd"},
        {"", "名名名", 0, 8, "名名"},       {"1234567", "💎", 0, 10, "1234567"},
        {"123456", "💎x", 0, 10, "123456💎"}, {"", "éé", 0, 3, "é"},
        {"", "é💎é", 2, 100, "é💎"},          {"", "a\r\nb\tc\x7F", 0, 0, "abc"},
        {"", "a\nb", 0, 2, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        InputField field;
        field.text = c.before;
        field.character_limit = c.character_limit;
        field.byte_limit = c.byte_limit;
        const std::size_t added = field.insert(c.typed);
        EXPECT_EQ(field.text, c.after);
        // The return value counts bytes, not characters: the 💎 accepted after "123456" counts as
        // 4, a refused one as 0.
        EXPECT_EQ(added, field.text.size() - std::string_view(c.before).size());
    }
}

TEST_F(InputTest, AKeyReadsAsDownForTheWholeOfTheNextFrameOnly) {
    std::vector<std::pair<bool, bool>> seen;  // (Tab, Return) per update
    // The hook writes to a local vector by reference, so it must not run after this test body
    // returns.
    handler->on_update = [&](Recorder& r) {
        const Input& input = r.engine().input();
        seen.emplace_back(input.key_down(Key::Tab), input.key_down(Key::Return));
    };
    // Pressed between frames, the key waits for the next frame; that frame's update reads it as
    // down, and the frame after no longer does.
    engine().input().press(Key::Tab);
    world.frame();
    engine().input().press(Key::Return);
    engine().input().press(Key::Tab);
    world.frame();
    // Nothing was pressed before this third frame, so both keys must read as up again without any
    // release call.
    world.frame();
    EXPECT_THAT(
        seen, ElementsAre(std::pair{true, false}, std::pair{true, true}, std::pair{false, false}));
}

}  // namespace
}  // namespace platform::engine_test
