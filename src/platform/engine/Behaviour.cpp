#include "platform/engine/Behaviour.h"

#include <stdexcept>

#include "platform/engine/Engine.h"

namespace platform {

Engine& Behaviour::engine() const {
    if (engine_ == nullptr) {
        throw std::logic_error(
            "a behaviour reached for its engine before it was placed in a scene");
    }
    return *engine_;
}

const Time& Behaviour::time() const {
    return engine().time();
}

bool Behaviour::is_active_and_enabled() const {
    return enabled && awoken_ && !destroyed_ && !game_object().destroy_pending() &&
           game_object().active_in_hierarchy();
}

void Behaviour::add_operation(std::string name, std::function<void()> operation) {
    operations_[std::move(name)] = std::move(operation);
}

bool Behaviour::invoke(std::string_view operation) {
    auto it = operations_.find(operation);
    if (it == operations_.end()) {
        return false;
    }
    it->second();
    return true;
}

bool Behaviour::has_operation(std::string_view operation) const {
    return operations_.find(operation) != operations_.end();
}

std::vector<std::string> Behaviour::operation_names() const {
    std::vector<std::string> names;
    names.reserve(operations_.size());
    for (const auto& [name, op] : operations_) {
        names.push_back(name);
    }
    return names;
}

RoutineHandle Behaviour::start_routine(Routine routine) {
    if (destroyed_) {
        // Its routines were ended with it; one started from its destroy hook would outlive it.
        return {};
    }
    return engine().routines().start(id_, std::move(routine));
}

void Behaviour::stop_routine(RoutineHandle handle) {
    engine().routines().stop(handle);
}

void Behaviour::stop_all_routines() {
    engine().routines().stop_owned_by(id_);
}

}  // namespace platform
