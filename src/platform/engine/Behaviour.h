#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/RoutineScheduler.h"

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
// Routines started by a behaviour end with it.
class Behaviour : public Component {
  public:
    using Id = std::uint64_t;
    ~Behaviour() override = default;

    [[nodiscard]] Id id() const { return id_; }
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] const Time& time() const;

    bool enabled = true;
    [[nodiscard]] bool is_active_and_enabled() const;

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

  protected:
    Behaviour() = default;
    void add_operation(std::string name, std::function<void()> operation);

  private:
    friend class Engine;
    Id id_ = 0;
    Engine* engine_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    std::map<std::string, std::function<void()>, std::less<>> operations_;
};

}  // namespace platform
