/*
 * Runs submitted jobs on a fixed set of low-priority threads and counts the places that limit how
 * many callers have a job there. A caller takes a place in enter() and queues its job through
 * hand_over(); a worker in work_loop() picks it up, and dropping the Place calls leave(). Places
 * and jobs have separate mutexes, and no method holds both.
 */
#include "devserver/web/HashGate.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

namespace devserver::web {

namespace {

// The calling thread only: Linux keeps a nice value per thread.
void lower_this_threads_priority() {
    const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, thread_id, 19) != 0) {
        spdlog::warn("web: password hashing runs at normal priority (setpriority failed)");
    }
}

}  // namespace

HashGate::HashGate(int places, std::chrono::milliseconds wait) : free_(places), wait_(wait) {
    // A negative count would turn into a huge size_t. With zero or less no thread starts, and
    // enter() gives nullopt after its wait.
    threads_.reserve(static_cast<std::size_t>(std::max(places, 0)));
    for (int i = 0; i < places; ++i) {
        threads_.emplace_back([this] { work_loop(); });
    }
}

HashGate::~HashGate() {
    {
        // stopping_ changes under the mutex so that a worker which has just tested its condition
        // cannot miss the wake-up.
        std::scoped_lock lock(jobs_mutex_);
        stopping_ = true;
    }
    job_waiting_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

std::optional<HashGate::Place> HashGate::enter() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait_, [&] { return free_ > 0; })) {
        return std::nullopt;
    }
    --free_;
    return Place(*this);
}

void HashGate::leave() {
    {
        std::scoped_lock lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

void HashGate::hand_over(std::function<void()> job) {
    {
        std::scoped_lock lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
    }
    job_waiting_.notify_one();
}

void HashGate::work_loop() {
    lower_this_threads_priority();
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobs_mutex_);
            job_waiting_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // stopping, with nothing left that a caller waits for
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the lock released, so other workers can take jobs meanwhile.
        job();
    }
}

}  // namespace devserver::web
