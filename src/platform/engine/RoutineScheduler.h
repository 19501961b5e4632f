#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Routine.h"

namespace platform {

// Names a started routine. Stopping a finished or unknown handle is harmless.
struct RoutineHandle {
    std::uint64_t id = 0;
    [[nodiscard]] explicit operator bool() const { return id != 0; }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

// Owns every running routine and resumes the due ones once per frame. Routines belong to the
// behaviour (owner id) that started them and end with it.
class RoutineScheduler {
  public:
    explicit RoutineScheduler(const Time& time) { context_.time = &time; }
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine at once up to its first wait; returns an empty handle when it ended there.
    RoutineHandle start(std::uint64_t owner, Routine routine);
    void stop(RoutineHandle handle);
    void stop_owned_by(std::uint64_t owner);
    [[nodiscard]] bool is_running(RoutineHandle handle) const;
    [[nodiscard]] std::size_t running_count() const;
    // Resumes every routine whose wait is over (routines started during the tick wait for the
    // next).
    void tick();

  private:
    struct Entry {
        std::uint64_t id;
        std::uint64_t owner;
        Routine routine;
        bool stopped = false;
    };
    void advance(Entry& entry);
    void report_failure(const Entry& entry);
    void sweep();

    RoutineContext context_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t next_id_ = 1;
    int depth_ = 0;  // > 0 while a routine runs: removals wait for the sweep
};

}  // namespace platform
