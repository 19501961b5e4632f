/*
 * Runs a game's objects frame by frame: step() advances time, hands out queued work, runs the
 * behaviours' hooks and the routines, and at the end frees what was destroyed and swaps the scene.
 * Object trees are owned by two root lists, one for the scene and one for objects that survive
 * loads, while the behaviour lists hold plain pointers into them, so retire() has to run before a
 * behaviour is freed. New behaviours wait in a queue that flush_awake() works through once
 * construction is over. Button presses and toggle changes end in invoke(), which runs a named
 * operation on a behaviour.
 */
#include "platform/engine/Engine.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "platform/engine/LayoutGroup.h"
#include "platform/engine/RecyclingList.h"

namespace platform {

namespace {

// No exception from game code crosses the frame loop: it is logged, and the frame goes on.
template <class F>
void guarded(const Behaviour& b, const char* hook, F&& f) {
    // The object's name is read only on failure, so b must still be attached to its object after f
    // has run. Callers that need a result capture a variable in f.
    try {
        f();
    } catch (const std::exception& e) {
        spdlog::error("{} on {} failed: {}", hook, b.game_object().name(), e.what());
    } catch (...) {
        spdlog::error("{} on {} failed", hook, b.game_object().name());
    }
}

template <class F>
void walk(GameObject& object, F&& f) {
    f(object);
    // Indexed, with the size read again on each turn, because f may add children and so move the
    // child list.
    for (std::size_t i = 0; i < object.children().size(); ++i) {
        walk(*object.children()[i], f);
    }
}

// Depth first in hierarchy order, skipping destroyed subtrees, so that a destroyed object does not
// hide a live one of the same name further on.
GameObject* find_live(GameObject& object, std::string_view name) {
    if (object.destroy_pending()) {
        return nullptr;
    }
    if (object.name() == name) {
        return &object;
    }
    for (const auto& child : object.children()) {
        if (auto* found = find_live(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

GameObject* find_in(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view name) {
    for (const auto& root : roots) {
        if (auto* found = find_live(*root, name)) {
            return found;
        }
    }
    return nullptr;
}

// Where the object's anchored position lies in its root's coordinates (rotation and scale of the
// ancestors are not applied: prefabs are placed by translation).
Vec3 world_position(const GameObject& object) {
    // The root's own position counts as well: an object at x 10 under a parent at 20 under a root
    // at 100 gives 130.
    Vec3 p = object.transform().position;
    for (const GameObject* a = object.parent(); a != nullptr; a = a->parent()) {
        p = p + a->transform().position;
    }
    return p;
}

}  // namespace

// The later initialisers read config_, as config has been moved from by then. A random_seed of 0
// asks the system for a seed; any other value is used as it is.
Engine::Engine(Clock& clock, Config config)
    : clock_(clock),
      config_(std::move(config)),
      random_(config_.random_seed != 0 ? config_.random_seed : std::random_device{}()),
      resources_(config_.data_dir),
      routines_(time_) {
    application_.version = config_.version;
    register_recycling_list(behaviour_types_);
    register_layout_group(behaviour_types_);
}

Engine::~Engine() {
    // Everything goes, surviving objects last, each behaviour hearing on_destroy. A destroy hook
    // may still make objects: they go in turn.
    while (!scene_roots_.empty() || !surviving_roots_.empty()) {
        for (auto* roots : {&scene_roots_, &surviving_roots_}) {
            tear_down(*roots);
            roots->clear();
            note_tree_changed();  // a destroy hook of a surviving object may still look names up
        }
    }
}

// --- frame -----------------------------------------------------------------------------------

void Engine::step() {
    const double now = clock_.monotonic_seconds();
    // The first frame measures from itself, so its delta and its realtime are 0 whatever the clock
    // shows.
    if (first_frame_) {
        first_frame_ = false;
        last_clock_ = now;
        start_clock_ = now;
    }
    const double unscaled = std::max(0.0, now - last_clock_);
    last_clock_ = now;
    ++time_.frame_count_;
    time_.realtime_ = now - start_clock_;
    time_.unscaled_delta_time_ = unscaled;
    time_.unscaled_time_ += unscaled;
    // The cap comes before the scale: with a maximum of 0.1 and a scale of 0.5, a stall of 2 s
    // moves game time by 0.05 s, while the unscaled time takes the full 2 s.
    time_.delta_time_ = std::min(unscaled, time_.maximum_delta_time) * time_.time_scale;
    time_.time_ += time_.delta_time_;
    input_.begin_frame();
    application_.reap_launchers();

    // Routines tick after the updates and so see what this frame's update() hooks did. Objects
    // passed to destroy() in these phases are only marked and queued; end_of_frame() frees them.
    deliver_queued_work();
    run_fixed_steps();
    run_updates();
    routines_.tick();
    for (std::size_t i = 0; i < frame_services_.size(); ++i) {
        frame_services_[i]();
    }
    end_of_frame();
}

// The count is taken up front, so a behaviour registered during the walk waits for the next walk.
// Retired ones leave a null slot instead of shifting the list, which keeps the index right, and
// indexing also withstands a reallocation when the list grows.
template <class F>
void Engine::for_each_behaviour(F&& f) {
    // The list is walked in order and each behaviour is touched once (its first cache line): its
    // memory is asked for a few entries ahead, so that a scene of tens of thousands of objects
    // costs per behaviour what a small one does rather than a wait on memory each.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            __builtin_prefetch(behaviours_[i + kAhead]);
        }
        Behaviour* b = behaviours_[i];
        if (b != nullptr && b->is_active_and_enabled()) {
            f(*b);
        }
    }
}

void Engine::deliver_queued_work() {
    // Work names its target by id, so an item whose behaviour has been retired in the meantime is
    // dropped. A disabled or inactive target still gets its work.
    for (auto& item : main_thread_.take()) {
        if (Behaviour* b = behaviour_by_id(item.target)) {
            guarded(*b, "queued work", [&] { item.work(*b); });
        }
    }
    // The list is swapped for an empty one first, so a change queued from within a hook is
    // delivered in the next frame.
    for (bool focus : std::exchange(pending_focus_, {})) {
        for_each_behaviour(
            [&](Behaviour& b) { guarded(b, "focus", [&] { b.on_application_focus(focus); }); });
    }
    for (bool pause : std::exchange(pending_pause_, {})) {
        for_each_behaviour(
            [&](Behaviour& b) { guarded(b, "pause", [&] { b.on_application_pause(pause); }); });
    }
}

void Engine::ensure_started(Behaviour& b) {
    if (!b.started_) {
        // Set before the hook runs, so a start() that throws is not tried again in the next frame.
        b.started_ = true;
        guarded(b, "start", [&] { b.start(); });
    }
}

void Engine::run_fixed_steps() {
    // Absorbs the rounding of the summed times; without it a step due exactly now could slip to
    // the next frame.
    constexpr double kEpsilon = 1e-9;
    // Catches fixed time up with game time and carries the rest over: from 0, with a step of 0.02
    // and game time at 0.05, it runs at 0.02 and 0.04 and leaves 0.01. A step length of 0 or less
    // turns fixed steps off instead of looping forever.
    while (time_.fixed_delta_time > 0 &&
           time_.fixed_time_ + time_.fixed_delta_time <= time_.time_ + kEpsilon) {
        time_.fixed_time_ += time_.fixed_delta_time;
        time_.in_fixed_step_ = true;
        for_each_behaviour([&](Behaviour& b) {
            ensure_started(b);
            // Read again, because start() may just have disabled the behaviour or destroyed its
            // object.
            if (b.is_active_and_enabled()) {
                guarded(b, "fixed_update", [&] { b.fixed_update(); });
            }
        });
        time_.in_fixed_step_ = false;
    }
}

void Engine::run_updates() {
    for_each_behaviour([&](Behaviour& b) {
        ensure_started(b);
        if (b.is_active_and_enabled()) {
            guarded(b, "update", [&] { b.update(); });
        }
    });
}

void Engine::end_of_frame() {
    process_destroys();
    if (pending_load_) {
        // Moved out and cleared before the swap, so a load requested by a hook during this one
        // stays pending for the next frame.
        auto load = std::move(*pending_load_);
        pending_load_.reset();
        replace_scene(load.name, load.op.get());
        process_destroys();  // a second Library destroyed in its creation step goes now
    }
    // The frame's walks are over, so the null slots left by retire() can be closed without
    // shifting entries under a running index.
    std::erase(behaviours_, nullptr);
}

// --- behaviours --------------------------------------------------------------------------------

void Engine::register_behaviour(Behaviour& behaviour) {
    behaviour.engine_ = this;
    behaviour.id_ = next_behaviour_id_++;
    behaviours_.push_back(&behaviour);
    behaviours_by_id_[behaviour.id_] = &behaviour;
    pending_awake_.push_back(&behaviour);
    // Outside construction the behaviour can awake at once. Inside, it stays queued until
    // construct() has placed the whole tree.
    if (construction_depth_ == 0) {
        flush_awake();
    }
}

void Engine::flush_awake() {
    // A nested call can leave at once: a behaviour registered by an awake() hook lands at the end
    // of the queue, where the loop already running reaches it.
    if (flushing_awake_ || construction_depth_ > 0) {
        return;
    }
    const ScopedFlag flushing(flushing_awake_);
    std::size_t i = 0;
    while (i < pending_awake_.size()) {
        Behaviour* b = pending_awake_[i];
        if (b->destroyed_) {
            pending_awake_.erase(pending_awake_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (b->game_object().active_in_hierarchy()) {
            // Taken off the queue before its hook runs, so no later flush awakes it a second time.
            // The index stays, as the next entry has moved into this place.
            pending_awake_.erase(pending_awake_.begin() + static_cast<std::ptrdiff_t>(i));
            b->awoken_ = true;
            guarded(*b, "awake", [&] { b->awake(); });
        } else {
            // An inactive one keeps its place until a later flush finds its object active.
            ++i;
        }
    }
}

// Lets callers refer to a behaviour across frames without holding a pointer. The answer is null as
// soon as retire() has begun, even while on_destroy() is still running.
Behaviour* Engine::behaviour_by_id(Behaviour::Id id) const {
    auto it = behaviours_by_id_.find(id);
    if (it == behaviours_by_id_.end() || it->second->destroyed_) {
        return nullptr;
    }
    return it->second;
}

Behaviour* Engine::find_behaviour(std::string_view type_name) const {
    return find_behaviour_if([type_name](const Behaviour& b) { return b.kind() == type_name; });
}

Behaviour* Engine::find_behaviour_if(const std::function<bool(const Behaviour&)>& match) const {
    for (Behaviour* b : behaviours_) {
        // The earliest registered match wins, and disabled or inactive behaviours count too.
        if (b != nullptr && !b->destroyed_ && !b->game_object().destroy_pending() && match(*b)) {
            return b;
        }
    }
    return nullptr;
}

// --- the scene graph -----------------------------------------------------------------------------

template <class F>
void Engine::construct(F&& place) {
    {
        // The scope has to close before flush_awake(), which does nothing while
        // construction_depth_ is above zero. Nested calls therefore leave the awakening to the
        // outermost one.
        const ConstructionScope scope(*this);
        place();
    }
    flush_awake();
}

GameObject& Engine::create_object(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    if (parent == nullptr) {
        return add_root(std::move(object));
    }
    GameObject* placed = nullptr;
    construct([&] { placed = &parent->add_child(std::move(object)); });
    return *placed;
}

GameObject& Engine::add_root(std::unique_ptr<GameObject> object) {
    // Taken before the move empties the pointer; the object itself stays at the same address.
    GameObject& ref = *object;
    construct([&] {
        scene_roots_.push_back(std::move(object));
        note_tree_changed();
        ref.go_live();
    });
    return ref;
}

// Answers from a cache that holds for one generation of the trees. Misses are remembered as well,
// so whatever adds, moves or removes objects has to call note_tree_changed(); otherwise a new
// object would stay unfound, or a pointer to a freed one would come back.
GameObject* Engine::find(std::string_view name) const {
    constexpr std::size_t kMostRemembered = 4096;
    // The size limit keeps the cache from growing without end when ever new names are looked up in
    // trees that do not change.
    if (find_cache_generation_ != tree_generation_ || find_cache_.size() >= kMostRemembered) {
        find_cache_.clear();
        find_cache_generation_ = tree_generation_;
    }
    if (auto it = find_cache_.find(name); it != find_cache_.end()) {
        return it->second;
    }
    // A surviving object hides a scene object of the same name.
    GameObject* found = find_in(surviving_roots_, name);
    if (found == nullptr) {
        found = find_in(scene_roots_, name);
    }
    find_cache_.emplace(std::string(name), found);
    return found;
}

std::vector<GameObject*> Engine::roots() const {
    std::vector<GameObject*> out;
    for (const auto* roots : {&surviving_roots_, &scene_roots_}) {
        for (const auto& r : *roots) {
            out.push_back(r.get());
        }
    }
    return out;
}

void Engine::destroy(GameObject& object) {
    // Already going, itself or with an ancestor: a second entry could outlive the freed tree.
    if (object.destroy_pending_) {
        return;
    }
    // Only the object asked for gets destroy_requested_, while its whole subtree is marked as
    // pending. process_destroys() uses the difference to find the topmost objects.
    object.destroy_requested_ = true;
    walk(object, [](GameObject& o) { o.mark_destroy_pending(); });
    pending_destroy_objects_.push_back(&object);
    note_tree_changed();
}

void Engine::destroy(Component& component) {
    if (component.game_object().destroy_pending()) {
        return;  // goes with its object
    }
    // One entry per component is kept, since process_destroys() detaches each entry it takes and
    // must not meet the same one twice.
    if (std::find(pending_destroy_components_.begin(), pending_destroy_components_.end(),
                  &component) == pending_destroy_components_.end()) {
        pending_destroy_components_.push_back(&component);
    }
}

void Engine::dont_destroy_on_load(GameObject& object) {
    // Whole trees survive, not single objects: for a child, its root is moved to the surviving
    // list with everything below it.
    GameObject& root = object.root();
    if (root.survives_) {
        return;
    }
    auto owned = take_root(root);
    if (!owned) {
        return;  // not a live root (still being built): there is nothing to keep yet
    }
    owned->survives_ = true;
    surviving_roots_.push_back(std::move(owned));
    note_tree_changed();
}

// Hands ownership to the caller, who must store the result or the tree is freed with it. Null
// means the object is not a root in either list, for example because it has a parent.
std::unique_ptr<GameObject> Engine::take_root(const GameObject& object) {
    for (auto* roots : {&scene_roots_, &surviving_roots_}) {
        auto it = std::find_if(roots->begin(), roots->end(),
                               [&](const auto& r) { return r.get() == &object; });
        if (it != roots->end()) {
            auto owned = std::move(*it);
            roots->erase(it);
            note_tree_changed();
            return owned;
        }
    }
    return nullptr;
}

// The flag comes first, so lookups, frame walks and further teardown rounds pass the behaviour by
// while its hook runs. Its routines and subscriptions end next, and on_destroy() is called only if
// awake() was. The behaviour must still be in memory throughout; freeing it is the caller's part,
// afterwards.
void Engine::retire(Behaviour& b) {
    b.destroyed_ = true;
    routines_.stop_owned_by(b.id_);
    // What it handed to longer-lived objects is taken back before anything else can reach it.
    if (b.subscriptions_) {
        b.subscriptions_->release_all();
    }
    if (b.awoken_) {
        guarded(b, "on_destroy", [&] { b.on_destroy(); });
    }
    behaviours_by_id_.erase(b.id_);
    // The slot is emptied rather than erased, as for_each_behaviour() may be walking the list at
    // this moment.
    std::replace(behaviours_.begin(), behaviours_.end(), &b, static_cast<Behaviour*>(nullptr));
    std::erase(pending_awake_, &b);
}

bool Engine::retire_behaviours_of(GameObject& object) {
    // Collected first and retired afterwards, because an on_destroy() hook may add children or
    // components, which would upset a walk in progress.
    std::vector<Behaviour*> dying;
    walk(object, [&](GameObject& o) {
        for (const auto& c : o.components()) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->destroyed_) {
                dying.push_back(b);
            }
            // Forgotten before the field is freed, or the next focus() would write to it through
            // focused_.
            if (focused_ == dynamic_cast<InputField*>(c.get())) {
                focused_ = nullptr;
            }
        }
    });
    for (Behaviour* b : dying) {
        retire(*b);
    }
    return !dying.empty();
}

template <class Tops>
void Engine::tear_down(const Tops& tops) {
    // A destroy hook may attach behaviours to a dying tree, or make new trees among the tops (a
    // scene's roots), and their own hooks may do the same: rounds repeat until one finds nothing
    // new, so that no behaviour the engine keeps outlives its object. Indexed: tops may grow.
    bool found = true;
    while (found) {
        found = false;
        for (std::size_t i = 0; i < tops.size(); ++i) {
            // The call stands before found, so that the short circuit cannot skip the remaining
            // trees once one of them had something to retire.
            found = retire_behaviours_of(*tops[i]) || found;
        }
    }
}

void Engine::process_destroys() {
    // Destroy hooks may queue further destroys. Each turn takes both queues as a batch, leaving
    // empty ones to collect the new entries, until nothing more arrives.
    while (!pending_destroy_objects_.empty() || !pending_destroy_components_.empty()) {
        auto components = std::exchange(pending_destroy_components_, {});
        for (Component* c : components) {
            GameObject& owner = c->game_object();
            if (owner.destroy_pending()) {
                continue;  // goes with its object
            }
            if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->destroyed_) {
                retire(*b);
            }
            if (focused_ == dynamic_cast<InputField*>(c)) {
                focused_ = nullptr;
            }
            owner.detach_component(*c);
        }
        auto objects = std::exchange(pending_destroy_objects_, {});
        // Only the topmost of each destroyed subtree is removed; its descendants go with it.
        std::vector<GameObject*> tops;
        // With B under A, destroy(B) followed by destroy(A) queues both. B is covered by A, so
        // only A is detached; handling B by itself could reach it after A's tree was freed.
        for (GameObject* o : objects) {
            bool covered = false;
            for (const GameObject* a = o->parent(); a != nullptr; a = a->parent()) {
                covered = covered || a->destroy_requested_;
            }
            if (!covered) {
                tops.push_back(o);
            }
        }
        // Every hook of every dying tree runs before any tree is freed.
        tear_down(tops);
        for (GameObject* o : tops) {
            // Detaching passes ownership here, from the parent or from a root list, so the reset
            // frees the whole subtree.
            std::unique_ptr<GameObject> owned =
                o->parent() != nullptr ? o->parent()->detach_child(*o) : take_root(*o);
            owned.reset();
        }
    }
}

// Returns null, with the reason logged, when the prefab cannot be read or built; the tree is not
// touched then. Without a parent the new object becomes a scene root.
GameObject* Engine::instantiate(std::string_view prefab_path, GameObject* parent, bool keep_world) {
    const auto layout = resources_.load_prefab(prefab_path);
    if (!layout.ok()) {
        spdlog::error("prefab {} could not be loaded: {}", prefab_path, layout.error());
        return nullptr;
    }
    auto built = build_layout_object(*this, **layout);
    if (!built.ok()) {
        spdlog::error("prefab {} is malformed: {}", prefab_path, built.error());
        return nullptr;
    }
    std::unique_ptr<GameObject> object = std::move(built).value();
    if (parent == nullptr) {
        return &add_root(std::move(object));
    }
    // Turns the prefab's position from a world one into one relative to the parent: a prefab at x
    // 130 under a parent at world x 100 gets 30. Without keep_world the 130 itself would count
    // from the parent.
    if (keep_world) {
        const Vec3 parent_world = world_position(*parent);
        object->transform().position = object->transform().position - parent_world;
    }
    GameObject* placed = nullptr;
    construct([&] { placed = &parent->add_child(std::move(object)); });
    return placed;
}

// --- scenes
// ----------------------------------------------------------------------------------------

void Engine::load_scene(std::string name) {
    // Only noted here, so the caller's scene stays alive until end_of_frame(). There is a single
    // slot, and a later request in the same frame takes it over.
    pending_load_ = PendingLoad{std::move(name), std::make_shared<AsyncOperation>()};
}

std::shared_ptr<AsyncOperation> Engine::load_scene_async(std::string name) {
    auto op = std::make_shared<AsyncOperation>();
    // The caller and the pending load share the operation, through which replace_scene() reports
    // the outcome.
    pending_load_ = PendingLoad{std::move(name), op};
    return op;
}

Result<> Engine::load_scene_now(const std::string& name) {
    // Can live on the stack, because replace_scene() fills it in before returning and does not
    // keep the pointer.
    AsyncOperation op;
    replace_scene(name, &op);
    process_destroys();
    if (op.failed) {
        return fail("scene " + name + " could not be loaded (see the log)");
    }
    return {};
}

// The new scene is read and built in full before the old one is touched, so a missing or malformed
// file leaves the current scene running. What had been built by then is dropped with the local
// list.
void Engine::replace_scene(const std::string& name, AsyncOperation* op) {
    const auto read = read_json_file(resources_.scene_file(name));
    std::string error = read.error();
    std::vector<std::unique_ptr<GameObject>> built;
    // The JSON is looked into only if reading it left no error.
    if (error.empty() &&
        !(read->is_object() && read->contains("objects") && (*read)["objects"].is_array())) {
        error = "scene " + name + " has no \"objects\" array";
    }
    if (error.empty()) {
        for (const auto& object : (*read)["objects"]) {
            auto result = build_layout_object(*this, object);
            if (!result.ok()) {
                error = "scene " + name + ": " + result.error();
                break;
            }
            built.push_back(std::move(result).value());
        }
    }
    if (!error.empty()) {
        spdlog::error("{}", error);
        if (op != nullptr) {
            op->failed = true;
            op->is_done = true;
        }
        return;
    }
    // The old scene goes first, then the new one is built and awoken as a whole. Its objects are
    // marked as going before any destroy hook runs, and destroys still queued for them are
    // dropped: the queue must not keep pointers into the freed scene. The list of behaviours keeps
    // its empty slots until the end of the frame, as a frame loop may be walking it.
    for (auto& root : scene_roots_) {
        walk(*root, [](GameObject& o) { o.mark_destroy_pending(); });
    }
    // From here on find() no longer returns the old scene's objects, not even to their own destroy
    // hooks.
    note_tree_changed();
    tear_down(scene_roots_);
    std::erase_if(pending_destroy_objects_,
                  [](GameObject* o) { return !o->survives_scene_loads(); });
    std::erase_if(pending_destroy_components_,
                  [](Component* c) { return !c->game_object().survives_scene_loads(); });
    scene_roots_.clear();
    note_tree_changed();
    keyboard_.reset();
    scene_name_ = name;
    // All roots are placed within one construction, so awake() hooks wait until the last one is
    // live and can find objects from anywhere in the new scene.
    construct([&] {
        for (auto& object : built) {
            GameObject& ref = *object;
            scene_roots_.push_back(std::move(object));
            ref.go_live();
        }
    });
    // is_done is set on success and on failure alike; failed tells the two apart.
    if (op != nullptr) {
        op->is_done = true;
    }
}

// --- input
// ----------------------------------------------------------------------------------------

bool Engine::is_shown(const GameObject& object) const {
    if (!object.active_in_hierarchy() || object.destroy_pending()) {
        return false;
    }
    // The walk starts at the object itself, and one disabled canvas anywhere up to the root is
    // enough to hide it.
    for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
        if (const auto* canvas = o->get_component<Canvas>(); canvas && !canvas->enabled) {
            return false;
        }
    }
    return true;
}

bool Engine::invoke(const OperationBinding& binding) {
    if (binding.empty()) {
        return false;
    }
    Behaviour* target = nullptr;
    // A named target narrows the search to that object, with no fallback to a behaviour of the
    // same type elsewhere.
    if (!binding.target.empty()) {
        if (GameObject* object = find(binding.target)) {
            for (const auto& c : object->components()) {
                auto* b = dynamic_cast<Behaviour*>(c.get());
                if (b != nullptr && b->kind() == binding.behaviour && !b->destroyed_) {
                    target = b;
                    break;
                }
            }
        }
    } else {
        target = find_behaviour(binding.behaviour);
    }
    if (target == nullptr) {
        spdlog::warn("no behaviour {} for the operation {}", binding.behaviour, binding.operation);
        return false;
    }
    bool found = false;
    guarded(*target, binding.operation.c_str(), [&] { found = target->invoke(binding.operation); });
    if (!found) {
        spdlog::warn("{} has no operation {}", binding.behaviour, binding.operation);
    }
    return found;
}

Engine::PressResult Engine::press(GameObject& object) {
    auto* button = object.get_component<Button>();
    if (button == nullptr) {
        return PressResult::NotAButton;
    }
    // The order of the checks decides the answer: a button that is both hidden and not
    // interactable reports NotInteractable.
    if (!button->interactable) {
        return PressResult::NotInteractable;
    }
    if (!is_shown(object)) {
        return PressResult::Hidden;
    }
    return invoke(button->on_click) ? PressResult::Pressed : PressResult::NoTarget;
}

void Engine::pointer(GameObject& object, PointerEvent event) {
    // Indexed, as an on_pointer() hook may attach components to the object and so move the list.
    for (std::size_t i = 0; i < object.components().size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(object.components()[i].get());
        if (b != nullptr && b->is_active_and_enabled()) {
            guarded(*b, "pointer", [&] { b->on_pointer(event); });
        }
    }
    // Checked after the hooks, so a click whose hook has just hidden or destroyed the object goes
    // no further.
    if (event != PointerEvent::Click || !is_shown(object)) {
        return;
    }
    if (object.get_component<Button>() != nullptr) {
        press(object);
    }
    if (auto* toggle = object.get_component<Toggle>(); toggle && toggle->interactable) {
        set_toggle(*toggle, !toggle->is_on);
    }
    if (auto* field = object.get_component<InputField>(); field && field->interactable) {
        focus(field);
    }
}

void Engine::set_toggle(Toggle& toggle, bool on) {
    // Setting the present value again does nothing, so on_value_changed runs only for real
    // changes.
    if (toggle.is_on == on) {
        return;
    }
    // Stored before the call, so the operation already reads the new value.
    toggle.is_on = on;
    invoke(toggle.on_value_changed);
}

void Engine::focus(InputField* field) {
    // The old field is cleared before the new one is set, which leaves the flag true when the same
    // field is focused again. Null just takes the focus away.
    if (focused_ != nullptr) {
        focused_->focused_ = false;
    }
    focused_ = field;
    if (field != nullptr) {
        field->focused_ = true;
    }
}

// Queued rather than delivered, so the hooks run at the start of the next step(). Several changes
// arrive one by one in order: a loss and a return are both heard.
void Engine::set_focus(bool has_focus) {
    pending_focus_.push_back(has_focus);
}

void Engine::set_pause(bool paused) {
    // Pause changes have their own queue, which is delivered after all waiting focus changes.
    pending_pause_.push_back(paused);
}

}  // namespace platform
