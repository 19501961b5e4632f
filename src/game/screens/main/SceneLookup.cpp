/*
 * Finds scene objects by name and reads or changes one component on them. The typed finders share
 * one template, and the panel and text helpers build on those finders, turning a null into false.
 * Nothing is cached or logged here, so each call searches the scene again.
 */
#include "game/screens/main/SceneLookup.h"

#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {
namespace {

template <class T>
T* find_component(const platform::Engine& engine, std::string_view name) {
    // Null has two causes that callers can't tell apart: no object of that name, or an object
    // without a T.
    platform::GameObject* object = engine.find(name);
    return object == nullptr ? nullptr : object->get_component<T>();
}

}  // namespace

platform::Text* find_text(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Text>(engine, name);
}

platform::Canvas* find_canvas(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Canvas>(engine, name);
}

platform::Button* find_button(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Button>(engine, name);
}

platform::Image* find_image(const platform::Engine& engine, std::string_view name) {
    return find_component<platform::Image>(engine, name);
}

bool set_panel_shown(const platform::Engine& engine, std::string_view name, bool shown) {
    platform::Canvas* canvas = find_canvas(engine, name);
    if (canvas == nullptr) {
        return false;
    }
    // Only the canvas is switched; the active state of the object stays as it was.
    canvas->enabled = shown;
    return true;
}

bool panel_shown(const platform::Engine& engine, std::string_view name) {
    const platform::Canvas* canvas = find_canvas(engine, name);
    // A missing panel counts as hidden.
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

}  // namespace game
