#pragma once

#include <string_view>

namespace platform {

class GameObject;

// Everything attached to a GameObject. Components are owned by their object and die with it.
class Component {
  public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    [[nodiscard]] GameObject& game_object() const { return *owner_; }
    // The kind as layouts and the scene dump name it: "Text", "Button", or a behaviour's type name.
    [[nodiscard]] virtual std::string_view kind() const = 0;

  protected:
    Component() = default;

  private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
};

}  // namespace platform
