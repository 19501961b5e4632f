#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Subscription.h"

namespace platform {

class Engine;
class Time;

enum class PointerEvent { Click, Enter, Exit };

// The base of every game component. The engine calls the hooks when an engine would:
//   awake()      once, when the behaviour is instantiated (its object active in the hierarchy)
//   start()      once, before the first update or fixed step of an active, enabled behaviour
//   update()     every frame;  fixed_update() every fixed step
//   on_application_focus(bool) / on_application_pause(bool) when the window gains/loses focus
//   on_destroy() at the end of the frame in which the behaviour or its object was destroyed,
//                or when its scene is unloaded
// Routines started by a behaviour end with it, and so does everything it handed to longer-lived
// objects through subscriptions(): the engine releases them when it retires the behaviour, before
// on_destroy().
class Behaviour : public Component {
  public:
    using Id = std::uint64_t;
    ~Behaviour() override = default;

    [[nodiscard]] Id id() const { return id_; }
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] const Time& time() const;

    bool enabled = true;
    // Enabled, awoken, not destroyed, and its object active in the hierarchy and not going. Read
    // for every behaviour in every frame phase: it looks only at the behaviour's own first bytes.
    [[nodiscard]] bool is_active_and_enabled() const {
        return enabled && awoken_ && !destroyed_ && object_active_;
    }

    // Lifecycle hooks.
    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixed_update() {}
    virtual void on_application_focus(bool /*has_focus*/) {}
    virtual void on_application_pause(bool /*paused*/) {}
    virtual void on_destroy() {}
    virtual void on_pointer(PointerEvent /*event*/) {}

    // Fields a layout gives the behaviour (the inspector values of an engine); default: none.
    virtual void configure(const nlohmann::json& /*fields*/) {}

    // Named operations: what buttons and the headless driver's `call` run.
    bool invoke(std::string_view operation);
    [[nodiscard]] bool has_operation(std::string_view operation) const;
    [[nodiscard]] std::vector<std::string> operation_names() const;

    // Routines.
    RoutineHandle start_routine(Routine routine);
    void stop_routine(RoutineHandle handle);
    void stop_all_routines();

    // Handlers and callbacks this behaviour gave to objects that outlive it (advert networks,
    // services): connect them on behalf of these, or wrap one-shot callbacks with guard().
    [[nodiscard]] Subscriptions& subscriptions();

  protected:
    Behaviour() = default;
    void add_operation(std::string name, std::function<void()> operation);

  private:
    friend class Engine;
    friend class GameObject;
    using Operations = std::map<std::string, std::function<void()>, std::less<>>;

    // What the frame loop reads of every behaviour sits next to `enabled` and the vtable, in one
    // cache line with the fields of a small behaviour; the operations table lives elsewhere.
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    // The object's active_in_hierarchy() and not destroy_pending(), kept by the object.
    bool object_active_ = true;
    Id id_ = 0;
    Engine* engine_ = nullptr;
    std::unique_ptr<Operations> operations_;        // made by the first add_operation
    std::unique_ptr<Subscriptions> subscriptions_;  // made by the first subscriptions()
};

}  // namespace platform
