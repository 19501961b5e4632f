#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/RectTransform.h"

namespace platform {

class Engine;

// A node of the scene graph: a name, an active flag, a RectTransform, owned components and owned
// children. The tree is changed only between frame phases: destruction is deferred to the end of
// the frame (Engine::destroy), so pointers taken during a frame stay valid for that frame.
class GameObject {
  public:
    using Id = std::uint64_t;

    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    [[nodiscard]] Id id() const { return id_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name);
    [[nodiscard]] Engine& engine() const { return engine_; }

    [[nodiscard]] bool active_self() const { return active_; }
    // This object and every ancestor active. Kept up to date when a flag or the parent changes,
    // so that the frame loop's check of every behaviour does not walk the parents.
    [[nodiscard]] bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);

    [[nodiscard]] RectTransform& transform() { return transform_; }
    [[nodiscard]] const RectTransform& transform() const { return transform_; }

    // --- hierarchy
    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& children() const {
        return children_;
    }
    GameObject& add_child(std::unique_ptr<GameObject> child);
    std::unique_ptr<GameObject> detach_child(const GameObject& child);
    [[nodiscard]] GameObject& root();
    // A direct child by name, or a path of names separated by "/" ("Panel/Title"); null when
    // absent.
    [[nodiscard]] GameObject* find_child(std::string_view name_or_path) const;
    // The first descendant with the name, depth first in hierarchy order; null when absent.
    [[nodiscard]] GameObject* find_descendant(std::string_view name) const;

    // --- components
    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const {
        return components_;
    }
    // The first component of the kind on this object, or null.
    template <class T>
    [[nodiscard]] T* get_component() const {
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get())) {
                return typed;
            }
        }
        return nullptr;
    }
    // Components of the kind on this object and its descendants, depth first in hierarchy order.
    template <class T>
    [[nodiscard]] std::vector<T*> get_components_in_children(bool include_inactive = true) const {
        std::vector<T*> found;
        collect_in_children<T>(found, include_inactive);
        return found;
    }
    // The index-th (0 = first) component of the kind in this object and its children, or null.
    template <class T>
    [[nodiscard]] T* get_component_in_children(std::size_t index = 0) const {
        auto all = get_components_in_children<T>();
        return index < all.size() ? all[index] : nullptr;
    }
    // Attaches a component made elsewhere (a behaviour from the type registry).
    Component& add_existing(std::unique_ptr<Component> component) {
        Component& ref = *component;
        attach(std::move(component));
        return ref;
    }

    // --- lifetime flags, maintained by the engine
    [[nodiscard]] bool destroy_pending() const { return destroy_pending_; }
    [[nodiscard]] bool survives_scene_loads() const;
    // Whether the object is part of the engine's world (a scene root or below one). Behaviours of
    // an object that is not yet live are registered with the engine when it goes live.
    [[nodiscard]] bool is_live() const { return live_; }

  private:
    friend class Engine;
    void attach(std::unique_ptr<Component> component);
    void go_live();
    void refresh_active_in_hierarchy();
    // Marks the object as going with a destroyed ancestor or itself.
    void mark_destroy_pending();
    // Tells the object's behaviours whether it is active and staying.
    void share_activity() const;
    std::unique_ptr<Component> detach_component(const Component& component);
    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !active_) {
            return;
        }
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get())) {
                out.push_back(typed);
            }
        }
        for (const auto& child : children_) {
            child->collect_in_children<T>(out, include_inactive);
        }
    }

    Engine& engine_;
    Id id_;
    std::string name_;
    bool active_ = true;
    bool active_in_hierarchy_ = true;
    bool destroy_pending_ = false;    // this object or an ancestor was destroyed this frame
    bool destroy_requested_ = false;  // destroy() was called on this very object
    bool survives_ = false;
    bool live_ = false;
    RectTransform transform_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace platform
