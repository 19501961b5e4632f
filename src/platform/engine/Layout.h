#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/Result.h"
#include "platform/engine/Behaviour.h"

namespace platform {

class Engine;
class GameObject;

// Behaviour types by the name layouts use ("Titlescreen", "MainMenu"). One registry per engine.
class BehaviourRegistry {
  public:
    using Factory = std::function<std::unique_ptr<Behaviour>()>;

    template <class T>
    void add(std::string name) {
        add(std::move(name), [] { return std::make_unique<T>(); });
    }
    void add(std::string name, Factory factory) {
        factories_[std::move(name)] = std::move(factory);
    }
    [[nodiscard]] bool contains(std::string_view name) const {
        return factories_.find(name) != factories_.end();
    }
    [[nodiscard]] std::unique_ptr<Behaviour> create(std::string_view name) const {
        auto it = factories_.find(name);
        return it == factories_.end() ? nullptr : it->second();
    }

  private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// Builds a GameObject tree from one layout object. The format, by example:
//
//   { "name": "Canvas_Login", "active": true,
//     "rect": { "pos": [0, 0], "size": [1080, 1920], "pivot": [0.5, 0.5], "anchor": [0.5, 0.5],
//               "rotation": 0, "scale": [1, 1] },
//     "components": [ { "type": "Canvas", "enabled": true },
//                     { "type": "Text", "text": "Login", "color": "#FFB800", "size": 48,
//                       "align": "center" },
//                     { "type": "Image", "sprite": "Images/button", "color": "#FFFFFFFF" },
//                     { "type": "Button", "on_click": "Titlescreen.Login" },
//                     { "type": "InputField", "content": "password" },
//                     { "type": "Toggle", "on": false, "on_change": "Titlescreen.LoginToggle" },
//                     { "type": "Animator", "controller": "Controllers/HumanPioneer" },
//                     { "type": "ParticleSystem", "duration": 1.0, "lifetime": 0.7 },
//                     { "type": "Titlescreen", "fields": { ... } } ],
//     "children": [ ... ] }
//
// Positions are in layout units of a 1080 × 1920 portrait reference, y up, measured from the anchor
// point of the parent's rectangle to this object's pivot. An object with a Canvas and no "rect"
// fills the reference screen.
//
// { "prefab": "Prefabs/GemParticle", "name": ..., "rect": ... } places a prefab's tree, with the
// given name, placement and active flag. A component type that is neither built in nor registered
// is an error. Behaviours are created but not awoken: the caller decides when construction is
// complete.
inline constexpr float kReferenceWidth = 1080.0f;
inline constexpr float kReferenceHeight = 1920.0f;

[[nodiscard]] Result<std::unique_ptr<GameObject>> build_layout_object(Engine& engine,
                                                                      const nlohmann::json& layout);

}  // namespace platform
