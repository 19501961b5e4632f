/*
 * Looks up scene objects and their components by name, and reads or changes them on the caller's
 * behalf. The typed finders share one template, and the helpers below build on those finders, so a
 * miss is logged once, at the lookup. Nothing is cached: each call searches the scene again.
 */
#include "game/screenkit/SceneObjects.h"

#include <utility>

#include "game/models/GameLog.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {
namespace {

// Treats a missing object and an object without the wanted component alike: both give null and the
// same log line, worded with the kind in what.
template <class T>
T* find_component(const platform::Engine& engine, std::string_view name, std::string_view what) {
    platform::GameObject* object = engine.find(name);
    T* component = object == nullptr ? nullptr : object->get_component<T>();
    if (component == nullptr) {
        report_missing(what, name);
    }
    return component;
}

}  // namespace

// For example, "panel" and "Canvas_loading" give: ERROR the panel "Canvas_loading" is missing from
// the scene.
void report_missing(std::string_view what, std::string_view name) {
    std::string line = "ERROR the ";
    line.append(what);
    line.append(" \"");
    line.append(name);
    line.append("\" is missing from the scene");
    GameLog::LogError(line);
}

platform::GameObject* find_object(const platform::Engine& engine, std::string_view name) {
    platform::GameObject* object = engine.find(name);
    if (object == nullptr) {
        report_missing("object", name);
    }
    return object;
}

platform::Text* find_text(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Text>(engine, name, "text");
}

platform::Canvas* find_canvas(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Canvas>(engine, name, "panel");
}

platform::Button* find_button(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Button>(engine, name, "button");
}

platform::Image* find_image(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Image>(engine, name, "image");
}

platform::Toggle* find_toggle(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Toggle>(engine, name, "toggle");
}

platform::InputField* find_input_field(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::InputField>(engine, name, "input field");
}

// Switches only the canvas component; the object's own active state is left alone. The return
// value tells whether the panel was found, not whether its state changed.
bool set_panel_shown(const platform::Engine& engine, std::string_view name, bool shown) {
    platform::Canvas* canvas = find_canvas(engine, name);
    if (canvas == nullptr) {
        return false;
    }
    canvas->enabled = shown;
    return true;
}

// Two calls in a row restore the first state. The result is true whenever the panel exists, so use
// panel_shown to learn which state it is in.
bool toggle_panel(const platform::Engine& engine, std::string_view name) {
    platform::Canvas* canvas = find_canvas(engine, name);
    if (canvas == nullptr) {
        return false;
    }
    canvas->enabled = !canvas->enabled;
    return true;
}

// False means either hidden or missing. Asking about a missing panel also writes the log line.
bool panel_shown(const platform::Engine& engine, std::string_view name) {
    const platform::Canvas* canvas = find_canvas(engine, name);
    return canvas != nullptr && canvas->enabled;
}

bool set_text(const platform::Engine& engine, std::string_view name, std::string value) {
    platform::Text* text = find_text(engine, name);
    if (text == nullptr) {
        return false;
    }
    text->text = std::move(value);
    return true;
}

// Changes only whether the button can be used; it stays visible.
bool set_button_usable(const platform::Engine& engine, std::string_view name, bool usable) {
    platform::Button* button = find_button(engine, name);
    if (button == nullptr) {
        return false;
    }
    button->interactable = usable;
    return true;
}

// Returns a copy of the field's text. An empty result can mean an empty field or a missing one,
// and only the log tells them apart.
std::string input_text(const platform::Engine& engine, std::string_view name) {
    const platform::InputField* field = find_input_field(engine, name);
    return field == nullptr ? std::string{} : field->text;
}

}  // namespace game
