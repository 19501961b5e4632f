#pragma once

#include <vector>

#include "platform/engine/GameObject.h"

namespace platform {

class Engine;

// A control the keyboard can reach this frame, as the front end finds it on the screen: a usable
// button or toggle, or a list, that a pointer could reach at its centre.
struct FocusCandidate {
    GameObject* object = nullptr;
    int layer = 0;             // 0: the screen itself; higher: a panel drawn above it
    float top = 0;             // its upper edge, layout units (y up)
    float left = 0;            // its left edge
    int order = 0;             // the layout's own order ("focus_order"), before the position
    bool panel_close = false;  // the close control of the panel it stands in
};

// Keyboard play on a screen that asks for it: Tab and Shift+Tab move the focus through the
// controls shown (the topmost panel's first, then top to bottom and left to right unless the
// layout orders them), Enter presses the focused control, Escape closes the top panel with its
// own close control, and the arrow and page keys scroll a focused list. The front end hands it
// the reachable controls each time the keys need them; it remembers the focus by object id, so
// a control that goes away takes the focus with it.
class KeyboardFocus {
  public:
    // Screens that are played by keyboard switch it on; a scene change switches it off again.
    void set_enabled(bool enabled) { enabled_ = enabled; }
    [[nodiscard]] bool enabled() const { return enabled_; }
    // A screen with forms of its own keys (Tab to the form's next field, Return to send it)
    // keeps those keys while one of its fields is being typed in; the ring takes them otherwise.
    void set_fields_keep_form_keys(bool keep) { fields_keep_form_keys_ = keep; }
    [[nodiscard]] bool fields_keep_form_keys() const { return fields_keep_form_keys_; }
    void reset();

    void set_candidates(std::vector<FocusCandidate> candidates);
    [[nodiscard]] const std::vector<FocusCandidate>& order() const { return order_; }

    // Tab (+1) or Shift+Tab (-1); from no focus to the first or the last control.
    void move(int step);
    void clear() { focused_ = 0; }
    // The focused object, when it is still among the candidates.
    [[nodiscard]] GameObject* focused() const;
    // Whether a panel stands above the screen (the topmost candidate belongs to one).
    [[nodiscard]] bool panel_open() const;

    // Enter: a click on the focused control, as a pointer's. Whether anything was focused.
    bool activate(Engine& engine) const;
    // Escape: the top panel's close control is clicked. Whether there was one.
    bool close_top_panel(Engine& engine);
    // Arrow keys (rows) and page keys (pages) on a focused list; positive goes down the list.
    bool scroll(float rows, float pages) const;

  private:
    std::vector<FocusCandidate> order_;
    GameObject::Id focused_ = 0;
    bool enabled_ = false;
    bool fields_keep_form_keys_ = false;
};

}  // namespace platform
