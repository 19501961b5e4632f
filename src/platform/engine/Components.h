#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Sprite.h"

namespace platform {

class Text;

// A panel. Enabled means shown; the game shows and hides panels by enabling their canvas.
class Canvas final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Canvas"; }
    bool enabled = true;
    int sort_order = 0;
};

enum class TextAlign { Left, Center, Right };

// A text with the renderer's colour markup ("<color=#FFB800>…</color>") kept in the string.
class Text final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Text"; }
    std::string text;
    Color color{255, 255, 255, 255};
    int font_size = 36;
    TextAlign align = TextAlign::Center;
    bool enabled = true;
};

class Image final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Image"; }
    SpritePtr sprite;  // null = no picture ("none"): drawn as a plain rectangle of `color`
    Color color{255, 255, 255, 255};
    float fill_amount = 1.0f;  // 0..1, for meters drawn as a partly filled picture
    bool enabled = true;
    // false: the picture shows but the pointer passes through it to what lies under it (a
    // picture that plays over the game while the player goes on).
    bool catches_pointer = true;
};

// Where a click goes: the named operation of the first behaviour of type `behaviour` in the loaded
// scenes (or on the object named `target`, when given). Layouts write it as "Behaviour.operation".
struct OperationBinding {
    std::string behaviour;
    std::string operation;
    std::string target;
    [[nodiscard]] bool empty() const { return operation.empty(); }
    [[nodiscard]] std::string to_string() const {
        return empty() ? std::string{} : behaviour + "." + operation;
    }
};

class Button final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Button"; }
    bool interactable = true;
    OperationBinding on_click;
    int focus_order = 0;  // the keyboard's order among its neighbours, before their position
};

enum class InputContent { Standard, Email, Password, Integer };

// A one-line text entry. Its placeholder is its first Text child; the typed text is `text`.
class InputField final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "InputField"; }
    std::string text;
    InputContent content = InputContent::Standard;
    int character_limit = 0;  // 0 = no limit
    int byte_limit = 0;       // the most UTF-8 bytes the text may hold; 0 = no limit
    bool interactable = true;
    // Adds typed or pasted text at the end, whole characters only, as far as both limits allow;
    // control characters (a pasted line break or tab) are left out. Returns the bytes added.
    std::size_t insert(std::string_view typed);
    [[nodiscard]] bool is_focused() const { return focused_; }
    // The placeholder text shown while the field is empty, or null when the layout has none.
    [[nodiscard]] Text* placeholder() const;

  private:
    friend class Engine;
    bool focused_ = false;
};

class Toggle final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Toggle"; }
    bool is_on = false;
    bool interactable = true;
    Color normal_color{255, 255, 255, 255};
    OperationBinding on_value_changed;
    int focus_order = 0;  // the keyboard's order among its neighbours, before their position
};

// Plays animations from a controller; the game drives it only through bool parameters.
class Animator final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Animator"; }
    std::string controller;  // controller resource path
    void set_bool(const std::string& name, bool value) { bools_[name] = value; }
    [[nodiscard]] bool get_bool(const std::string& name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }
    [[nodiscard]] const std::map<std::string, bool>& bools() const { return bools_; }

  private:
    std::map<std::string, bool> bools_;
};

class ParticleSystem final : public Component {
  public:
    [[nodiscard]] std::string_view kind() const override { return "ParticleSystem"; }
    float duration = 1.0f;            // main duration in seconds
    float start_lifetime_max = 1.0f;  // the largest start lifetime of a particle
    bool play_on_awake = false;
    void play() {
        playing_ = true;
        ++play_count_;
    }
    void stop() { playing_ = false; }
    [[nodiscard]] bool is_playing() const { return playing_; }
    [[nodiscard]] int play_count() const { return play_count_; }

  private:
    bool playing_ = false;
    int play_count_ = 0;
};

}  // namespace platform
