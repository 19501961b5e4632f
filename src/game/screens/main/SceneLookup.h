#pragma once

#include <string>
#include <string_view>

namespace platform {
class Engine;
class GameObject;
class Text;
class Canvas;
class Button;
class Image;
}  // namespace platform

// Screen elements of the main screen are scene objects looked up by name. These helpers give null
// for a missing element and leave the decision (log, skip, stop) to the caller.
namespace game {

[[nodiscard]] platform::Text* find_text(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Canvas* find_canvas(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Button* find_button(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Image* find_image(const platform::Engine& engine, std::string_view name);

// Shows or hides the panel (the canvas) of that name; false when there is no such panel.
bool set_panel_shown(const platform::Engine& engine, std::string_view name, bool shown);
// Whether the panel of that name exists and its canvas is enabled.
[[nodiscard]] bool panel_shown(const platform::Engine& engine, std::string_view name);

// Writes the text of that name; false when there is no such text.
bool set_text(const platform::Engine& engine, std::string_view name, std::string value);

}  // namespace game
