/*
 * Keeps a tree of owned nodes in step with two cached facts: whether a node and its ancestors are
 * all active, and whether its behaviours have been handed to the engine. A changed flag or parent
 * runs down the subtree and is copied into the behaviours, so readers need not walk up the
 * parents. A tree built apart stays unregistered until add_child() hangs it under a live node or
 * go_live() is called on its root. Renames and changes of parent tell the engine, because find()
 * remembers its answers.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

namespace platform {

// The id comes from the engine's counter, which starts at 1 and only counts up, so 0 is free to
// mean "no object".
GameObject::GameObject(Engine& engine, std::string name)
    : engine_(engine), id_(engine.next_object_id()), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::set_name(std::string name) {
    name_ = std::move(name);
    engine_.note_tree_changed();
}

void GameObject::refresh_active_in_hierarchy() {
    const bool now = active_ && (parent_ == nullptr || parent_->active_in_hierarchy_);
    if (now == active_in_hierarchy_) {
        return;  // the subtree below already agrees
    }
    // Stored before the recursion, because each child computes its own state from this value.
    active_in_hierarchy_ = now;
    share_activity();
    for (const auto& child : children_) {
        child->refresh_active_in_hierarchy();
    }
}

void GameObject::mark_destroy_pending() {
    destroy_pending_ = true;
    share_activity();
}

void GameObject::share_activity() const {
    // To its behaviours an object marked for destruction counts as inactive, even while
    // active_in_hierarchy() still answers true.
    const bool active = active_in_hierarchy_ && !destroy_pending_;
    for (const auto& c : components_) {
        if (auto* behaviour = dynamic_cast<Behaviour*>(c.get())) {
            behaviour->object_active_ = active;
        }
    }
}

void GameObject::set_active(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    refresh_active_in_hierarchy();
    if (active && live_) {
        engine_.flush_awake();  // behaviours that waited for their object to become active
    }
}

GameObject& GameObject::add_child(std::unique_ptr<GameObject> child) {
    GameObject& ref = *child;
    child->parent_ = this;
    // Done before go_live(), so that behaviours placed under an inactive parent are already marked
    // inactive when they are registered.
    child->refresh_active_in_hierarchy();
    children_.push_back(std::move(child));
    engine_.note_tree_changed();
    // detach_child() leaves live_ set, so a subtree moved within the live tree is not registered a
    // second time.
    if (live_ && !ref.live_) {
        ref.go_live();
    }
    return ref;
}

std::unique_ptr<GameObject> GameObject::detach_child(const GameObject& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) {
        return nullptr;
    }
    auto owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    owned->refresh_active_in_hierarchy();
    engine_.note_tree_changed();
    return owned;
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return *o;
}

// Takes the first match at each level and does not backtrack: with two children named "Panel",
// "Panel/Title" looks only in the first. An empty path gives null.
GameObject* GameObject::find_child(std::string_view name_or_path) const {
    const GameObject* at = this;
    while (!name_or_path.empty()) {
        const auto slash = name_or_path.find('/');
        const auto part = name_or_path.substr(0, slash);
        const GameObject* next = nullptr;
        for (const auto& c : at->children_) {
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        at = next;
        if (slash == std::string_view::npos) {
            break;
        }
        name_or_path.remove_prefix(slash + 1);
    }
    return at == this ? nullptr : const_cast<GameObject*>(at);
}

GameObject* GameObject::find_descendant(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) {
            return c.get();
        }
        if (auto* found = c->find_descendant(name)) {
            return found;
        }
    }
    return nullptr;
}

bool GameObject::survives_scene_loads() const {
    const GameObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return o->survives_;
}

void GameObject::attach(std::unique_ptr<Component> component) {
    component->owner_ = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    if (auto* behaviour = dynamic_cast<Behaviour*>(&ref)) {
        // Set before registration, so the engine receives a behaviour whose activity is already
        // right.
        behaviour->object_active_ = active_in_hierarchy_ && !destroy_pending_;
        if (live_) {
            engine_.register_behaviour(*behaviour);
        }
    }
}

void GameObject::go_live() {
    live_ = true;
    // Index loops: a behaviour's registration never adds components here, but stay safe anyway.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (auto* behaviour = dynamic_cast<Behaviour*>(components_[i].get())) {
            engine_.register_behaviour(*behaviour);
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->go_live();
    }
}

std::unique_ptr<Component> GameObject::detach_component(const Component& component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const auto& c) { return c.get() == &component; });
    if (it == components_.end()) {
        return nullptr;
    }
    auto owned = std::move(*it);
    components_.erase(it);
    return owned;
}

}  // namespace platform
