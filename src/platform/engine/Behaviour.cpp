/*
 * Gives a behaviour its access to the engine, a table of operations callable by name, and the
 * subscriptions and routines tied to its lifetime. The operation table and the subscriptions are
 * created on first use, so a behaviour that needs neither allocates neither. Routines live in the
 * engine under this behaviour's id, so starting or stopping them needs a placed behaviour, while
 * operations and subscriptions work before placement.
 */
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

// Adding a name again replaces its earlier operation.
void Behaviour::add_operation(std::string name, std::function<void()> operation) {
    if (!operations_) {
        operations_ = std::make_unique<Operations>();
    }
    (*operations_)[std::move(name)] = std::move(operation);
}

// False means that no operation has this name; it says nothing about how a found one went, and an
// exception from it reaches the caller.
bool Behaviour::invoke(std::string_view operation) {
    if (!operations_) {
        return false;
    }
    auto it = operations_->find(operation);
    if (it == operations_->end()) {
        return false;
    }
    it->second();
    return true;
}

bool Behaviour::has_operation(std::string_view operation) const {
    return operations_ && operations_->find(operation) != operations_->end();
}

std::vector<std::string> Behaviour::operation_names() const {
    std::vector<std::string> names;
    if (!operations_) {
        return names;
    }
    names.reserve(operations_->size());
    for (const auto& [name, op] : *operations_) {
        names.push_back(name);
    }
    return names;
}

// Callers get a valid reference even after destruction, but a set first created then is released
// before it is handed out.
Subscriptions& Behaviour::subscriptions() {
    if (!subscriptions_) {
        subscriptions_ = std::make_unique<Subscriptions>();
        if (destroyed_) {
            // A retired behaviour hands out nothing that would outlive it.
            subscriptions_->release_all();
        }
    }
    return *subscriptions_;
}

RoutineHandle Behaviour::start_routine(Routine routine) {
    if (destroyed_) {
        // Its routines were ended with it; one started from its destroy hook would outlive it.
        return {};
    }
    // The id recorded as owner here is what lets stop_all_routines find the routine later.
    return engine().routines().start(id_, std::move(routine));
}

void Behaviour::stop_routine(RoutineHandle handle) {
    engine().routines().stop(handle);
}

void Behaviour::stop_all_routines() {
    engine().routines().stop_owned_by(id_);
}

}  // namespace platform
