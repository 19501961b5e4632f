/*
 * Runs each started routine as a chain: an entry owns the root, and the child links lead down to
 * the innermost nested routine, the only one whose wait counts. A tick resumes that one when its
 * wait is over, then goes back up through the parent links as nested routines end. Stopping an
 * entry only marks it; the sweep destroys it once depth_ shows that no routine is on the call
 * stack.
 */
#include "platform/engine/Routine.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <iterator>

#include "platform/engine/RoutineScheduler.h"

namespace platform {

// Runs the nested routine at once, inside the caller's co_await. The context is copied first
// because waits such as WaitForSeconds read the time through it as soon as they suspend.
bool NestedAwaiter::await_suspend(Routine::Handle caller) {
    Routine::Handle child = routine.handle();
    child.promise().context = caller.promise().context;
    child.promise().parent = caller;
    caller.promise().child = child;
    caller.promise().ready = {};
    child.resume();
    if (child.done()) {
        caller.promise().child = {};
        return false;  // ended without waiting: the caller goes straight on
    }
    return true;
}

void NestedAwaiter::await_resume() {
    if (!routine.valid()) {
        return;  // an empty routine has nothing to run
    }
    // A nested exception surfaces at the caller's co_await, so it climbs one level at a time and
    // the caller may catch it.
    if (auto failure = routine.handle().promise().failure) {
        std::rethrow_exception(failure);
    }
}

RoutineHandle RoutineScheduler::start(std::uint64_t owner, Routine routine) {
    if (!routine.valid() || routine.done()) {
        return {};
    }
    // Entries live on the heap, so this reference stays good when the routine starts others and
    // the vector grows.
    auto entry = std::make_unique<Entry>(Entry{next_id_++, owner, std::move(routine)});
    Entry& ref = *entry;
    entries_.push_back(std::move(entry));
    ref.routine.handle().promise().context = &context_;
    // A routine that stops itself here is only marked; sweeping now would destroy the frame that
    // is still running.
    ++depth_;
    ref.routine.handle().resume();
    --depth_;
    // Look the entry up again: the routine may have started others (the vector grew) or stopped
    // itself.
    if (ref.routine.done()) {
        report_failure(ref);
        ref.stopped = true;
    }
    const RoutineHandle handle{ref.stopped ? 0 : ref.id};
    if (depth_ == 0) {
        sweep();
    }
    return handle;
}

void RoutineScheduler::stop(RoutineHandle handle) {
    for (auto& entry : entries_) {
        // Ids start at 1, so an empty handle (id 0) matches no entry.
        if (entry->id == handle.id) {
            entry->stopped = true;
        }
    }
    if (depth_ == 0) {
        sweep();
    }
}

void RoutineScheduler::stop_owned_by(std::uint64_t owner) {
    for (auto& entry : entries_) {
        if (entry->owner == owner) {
            entry->stopped = true;
        }
    }
    if (depth_ == 0) {
        sweep();
    }
}

bool RoutineScheduler::is_running(RoutineHandle handle) const {
    for (const auto& entry : entries_) {
        if (entry->id == handle.id) {
            return !entry->stopped && !entry->routine.done();
        }
    }
    return false;
}

std::size_t RoutineScheduler::running_count() const {
    std::size_t n = 0;
    for (const auto& entry : entries_) {
        n += (!entry->stopped && !entry->routine.done()) ? 1 : 0;
    }
    return n;
}

void RoutineScheduler::tick() {
    // Entries appended during the loop lie beyond this count and wait for the next tick.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = *entries_[i];
        if (!entry.stopped && !entry.routine.done()) {
            ++depth_;
            advance(entry);
            --depth_;
            if (entry.routine.done()) {
                report_failure(entry);
                entry.stopped = true;
            }
        }
    }
    sweep();
}

void RoutineScheduler::advance(Entry& entry) {
    const Routine::Handle root = entry.routine.handle();
    while (!entry.stopped) {
        Routine::Handle leaf = root;
        while (leaf.promise().child) {
            leaf = leaf.promise().child;
        }
        if (leaf.done()) {
            if (leaf == root) {
                return;
            }
            // A nested routine ended: its caller goes on in the same frame.
            Routine::Handle caller = leaf.promise().parent;
            // Unlink before resuming: the caller then destroys the ended frame with its awaiter,
            // and may set a new child that a later reset would wipe out.
            caller.promise().child = {};
            caller.resume();
            if (!caller.done()) {
                return;
            }
            continue;
        }
        auto& ready = leaf.promise().ready;
        if (ready && !ready()) {
            return;
        }
        // Clear the old condition before the resume, since the routine stores its next wait in
        // this same field.
        ready = {};
        leaf.resume();
        // A nested routine that ended is still linked, so the next pass finds it done and resumes
        // its caller.
        if (!leaf.done()) {
            return;
        }
    }
}

void RoutineScheduler::report_failure(const Entry& entry) {
    if (auto failure = entry.routine.handle().promise().failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            spdlog::error("routine {} ended by an exception: {}", entry.id, e.what());
        } catch (...) {
            spdlog::error("routine {} ended by an unknown exception", entry.id);
        }
    }
}

void RoutineScheduler::sweep() {
    // Ended routines leave the list before their frames are destroyed: a frame's destructors may
    // stop or start routines, which must find the list whole.
    const auto dead_begin = std::stable_partition(
        entries_.begin(), entries_.end(),
        [](const std::unique_ptr<Entry>& e) { return !e->stopped && !e->routine.done(); });
    std::vector<std::unique_ptr<Entry>> dead(std::make_move_iterator(dead_begin),
                                             std::make_move_iterator(entries_.end()));
    entries_.erase(dead_begin, entries_.end());
    // Keeps a stop or start made by a destructor from sweeping again inside this one; entries
    // marked that way wait for a later sweep.
    ++depth_;
    dead.clear();
    --depth_;
}

}  // namespace platform
