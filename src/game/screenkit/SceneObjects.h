#pragma once

// Screen elements are scene objects looked up by name. Every screen uses these look-ups, and they
// share one rule for an element that is not there: the game log names it ("ERROR the text
// \"zyr_balance\" is missing from the scene"), the caller gets null (or false) and the game goes
// on. What going on means is the caller's: a redraw ends at the first missing element, a single
// write skips it. A caller never logs the same miss a second time.

#include <string>
#include <string_view>

namespace platform {
class Engine;
class GameObject;
class Text;
class Canvas;
class Button;
class Image;
class Toggle;
class InputField;
}  // namespace platform

namespace game {

// Writes the one game-log line for a missing element: `what` is its kind ("text", "panel", ...).
void report_missing(std::string_view what, std::string_view name);

// The scene object of that name (a global find), or null after report_missing.
[[nodiscard]] platform::GameObject* find_object(const platform::Engine& engine,
                                                std::string_view name);
// The component of the object of that name; null after report_missing when either is missing.
[[nodiscard]] platform::Text* find_text(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Canvas* find_canvas(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Button* find_button(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Image* find_image(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::Toggle* find_toggle(const platform::Engine& engine, std::string_view name);
[[nodiscard]] platform::InputField* find_input_field(const platform::Engine& engine,
                                                     std::string_view name);

// Shows or hides the panel (the canvas) of that name; false when there is no such panel.
bool set_panel_shown(const platform::Engine& engine, std::string_view name, bool shown);
// Shows the panel when it is hidden and hides it when it is shown; false when there is none.
bool toggle_panel(const platform::Engine& engine, std::string_view name);
// Whether the panel of that name exists and its canvas is enabled.
[[nodiscard]] bool panel_shown(const platform::Engine& engine, std::string_view name);
// Writes the text of that name; false when there is no such text.
bool set_text(const platform::Engine& engine, std::string_view name, std::string value);
// Makes the button of that name usable or not; false when there is no such button.
bool set_button_usable(const platform::Engine& engine, std::string_view name, bool usable);
// The text typed into the input field of that name; empty when there is no such field.
[[nodiscard]] std::string input_text(const platform::Engine& engine, std::string_view name);

}  // namespace game
