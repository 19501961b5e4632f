#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Services.h"
#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/KeyboardFocus.h"
#include "platform/engine/Layout.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Time.h"
#include "platform/time/Clock.h"

namespace platform {

// A scene load that completes at the end of a frame.
struct AsyncOperation {
    bool is_done = false;
    bool failed = false;
};

// Our small engine: the scene graph, the frame loop, routines, input delivery and scene loading.
//
// One call of step() is one frame, in this order:
//   1. sample the clock (game time scaled, unscaled time, deltas); keys pressed since the last
//   frame
//      become "down"
//   2. deliver work queued from other threads (received network messages), then focus/pause changes
//   3. the fixed steps that fit into the elapsed game time
//   4. per-frame updates
//   5. resume the routines whose wait is over
//   6. frame services (HTTP completions)
//   7. end of frame: destroy what was destroyed, replace the scene if a load was asked for
class Engine {
  public:
    struct Config {
        std::filesystem::path data_dir;  // holds layouts/ and assets/
        std::string version = "1.0.0";
        std::uint64_t random_seed = 0;  // 0 = seeded from the system
    };

    Engine(Clock& clock, Config config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void step();

    [[nodiscard]] Clock& clock() const { return clock_; }
    [[nodiscard]] UtcTime utc_now() const { return clock_.utc_now(); }
    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] const Time& time() const { return time_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] Input& input() { return input_; }
    // Keyboard play of the screen shown; off again after every scene change.
    [[nodiscard]] KeyboardFocus& keyboard() { return keyboard_; }
    [[nodiscard]] Application& application() { return application_; }
    [[nodiscard]] Resources& resources() { return resources_; }
    [[nodiscard]] BehaviourRegistry& behaviour_types() { return behaviour_types_; }
    [[nodiscard]] RoutineScheduler& routines() { return routines_; }
    [[nodiscard]] MainThreadQueue& main_thread() { return main_thread_; }

    // The platform services (settings, storage, device, web, realtime) the app wired in. Until
    // the app wires some in, an engine has its own empty set: every service is then null.
    [[nodiscard]] Services& services() const { return *services_; }
    void set_services(Services& services) { services_ = &services; }

    // --- the scene graph
    // A new live object: a root of the current scene, or a child of `parent`.
    GameObject& create_object(std::string name, GameObject* parent = nullptr);
    // Places a tree built elsewhere (a layout) as a root of the current scene and awakes it.
    GameObject& add_root(std::unique_ptr<GameObject> object);
    // The first object with the name in load order (surviving objects, then the scene), active or
    // not. Main thread only: answers are remembered until the tree next changes.
    [[nodiscard]] GameObject* find(std::string_view name) const;
    // The first live, not destroyed behaviour of the type name in load order, or null.
    [[nodiscard]] Behaviour* find_behaviour(std::string_view type_name) const;
    // The first live behaviour that is a T (its class, or an interface it implements), or null.
    template <class T>
    [[nodiscard]] T* find_behaviour_as() const {
        return dynamic_cast<T*>(find_behaviour_if(
            [](const Behaviour& b) { return dynamic_cast<const T*>(&b) != nullptr; }));
    }
    [[nodiscard]] Behaviour* find_behaviour_if(
        const std::function<bool(const Behaviour&)>& match) const;
    [[nodiscard]] Behaviour* behaviour_by_id(Behaviour::Id id) const;
    [[nodiscard]] std::vector<GameObject*> roots() const;
    // Deferred to the end of the frame: the object, its children and their components.
    void destroy(GameObject& object);
    void destroy(Component& component);
    // Marks the object's root to survive scene loads.
    void dont_destroy_on_load(GameObject& object);
    // Instantiates a prefab under `parent` (a scene root when null). With keep_world the tree keeps
    // the placement the prefab gives it in world terms; otherwise its placement is relative to
    // the parent. Null when the prefab is missing (logged).
    GameObject* instantiate(std::string_view prefab_path, GameObject* parent,
                            bool keep_world = false);

    // --- scenes
    void load_scene(std::string name);
    std::shared_ptr<AsyncOperation> load_scene_async(std::string name);
    // Loads at once (start-up); an error when the layout is missing or malformed (the reason is
    // logged).
    Result<> load_scene_now(const std::string& name);
    [[nodiscard]] const std::string& scene_name() const { return scene_name_; }

    // --- input
    // Whether the object is shown: active in the hierarchy, and every canvas on it and above
    // enabled.
    [[nodiscard]] bool is_shown(const GameObject& object) const;
    enum class PressResult { Pressed, NotAButton, NotInteractable, Hidden, NoTarget };
    // A click on a button: runs its bound operation when it is interactable and shown.
    PressResult press(GameObject& object);
    // A pointer event on the object: its behaviours hear it; a click also presses its button or
    // flips its toggle and focuses its input field.
    void pointer(GameObject& object, PointerEvent event);
    void set_toggle(Toggle& toggle, bool on);
    void focus(InputField* field);
    [[nodiscard]] InputField* focused_field() const { return focused_; }
    bool invoke(const OperationBinding& binding);

    // --- the application's focus and pause, delivered at the start of the next frame
    void set_focus(bool has_focus);
    void set_pause(bool paused);

    // Work run every frame after the routines (the HTTP client's completions).
    void add_frame_service(std::function<void()> service) {
        frame_services_.push_back(std::move(service));
    }

    // --- behaviour bookkeeping (GameObject calls these)
    void register_behaviour(Behaviour& behaviour);
    // An object was added, removed, renamed or marked for destruction: what find() remembered is
    // no longer known to hold.
    void note_tree_changed() { ++tree_generation_; }
    [[nodiscard]] GameObject::Id next_object_id() { return next_object_id_++; }

    // Awakes the behaviours created since the last call whose objects are active in the hierarchy.
    void flush_awake();

  private:
    // While a tree is being placed, behaviours registered in it wait to awake until the whole
    // tree is in place; the count comes back down however the placing ends.
    class ConstructionScope {
      public:
        explicit ConstructionScope(Engine& engine) : engine_(engine) {
            ++engine_.construction_depth_;
        }
        ~ConstructionScope() { --engine_.construction_depth_; }
        ConstructionScope(const ConstructionScope&) = delete;
        ConstructionScope& operator=(const ConstructionScope&) = delete;

      private:
        Engine& engine_;
    };
    // Sets a flag for its lifetime.
    class ScopedFlag {
      public:
        explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
        ~ScopedFlag() { flag_ = false; }
        ScopedFlag(const ScopedFlag&) = delete;
        ScopedFlag& operator=(const ScopedFlag&) = delete;

      private:
        bool& flag_;
    };
    // Runs place() inside a construction scope, then awakes what it registered.
    template <class F>
    void construct(F&& place);

    void ensure_started(Behaviour& behaviour);
    void deliver_queued_work();
    void run_fixed_steps();
    void run_updates();
    void end_of_frame();
    void process_destroys();
    // The one teardown of a behaviour: it is marked, its routines end, it hears on_destroy (if it
    // awoke) and the engine forgets it.
    void retire(Behaviour& behaviour);
    // Retires every behaviour of the tree not yet retired; whether there was any.
    bool retire_behaviours_of(GameObject& object);
    // Retires every behaviour below the tops (pointers to the dying trees, or a list of roots).
    template <class Tops>
    void tear_down(const Tops& tops);
    void replace_scene(const std::string& name, AsyncOperation* op);
    std::unique_ptr<GameObject> take_root(const GameObject& object);
    template <class F>
    void for_each_behaviour(F&& f);

    Clock& clock_;
    Config config_;
    Services no_services_;
    Services* services_ = &no_services_;
    Time time_;
    Random random_;
    Input input_;
    KeyboardFocus keyboard_;
    Application application_;
    Resources resources_;
    BehaviourRegistry behaviour_types_;
    RoutineScheduler routines_;
    MainThreadQueue main_thread_;

    std::vector<std::unique_ptr<GameObject>> surviving_roots_;
    std::vector<std::unique_ptr<GameObject>> scene_roots_;
    std::string scene_name_;

    std::vector<Behaviour*> behaviours_;  // in registration order; null once destroyed
    std::unordered_map<Behaviour::Id, Behaviour*> behaviours_by_id_;
    std::vector<Behaviour*> pending_awake_;
    std::vector<GameObject*> pending_destroy_objects_;
    std::vector<Component*> pending_destroy_components_;
    std::vector<std::function<void()>> frame_services_;
    std::vector<bool> pending_focus_;
    std::vector<bool> pending_pause_;

    struct PendingLoad {
        std::string name;
        std::shared_ptr<AsyncOperation> op;
    };
    std::optional<PendingLoad> pending_load_;

    // What find() answered for each name since the tree last changed (null for "absent"). Screens
    // look the same few names up every frame; the walk of the whole scene happens once per change.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    mutable std::unordered_map<std::string, GameObject*, NameHash, std::equal_to<>> find_cache_;
    mutable std::uint64_t find_cache_generation_ = 0;
    std::uint64_t tree_generation_ = 1;

    InputField* focused_ = nullptr;
    Behaviour::Id next_behaviour_id_ = 1;
    GameObject::Id next_object_id_ = 1;
    double last_clock_ = 0.0;
    double start_clock_ = 0.0;
    bool first_frame_ = true;
    int construction_depth_ = 0;
    bool flushing_awake_ = false;
};

}  // namespace platform
