#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/engine/Time.h"

namespace platform {

// Resumable routines are C++20 coroutines returning Routine:
//
//     Routine Titlescreen::fetch_news() {
//         auto reply = co_await web.post(request);   // resumes in the frame after completion
//         co_await WaitForSeconds{1};                  // game seconds (scaled)
//         co_await WaitForSecondsRealtime{1};          // real seconds
//         co_await NextFrame{};
//         co_await other_routine();                    // runs a nested routine to its end
//     }
//
// A routine does nothing until a behaviour starts it (Behaviour::start_routine), which runs it at
// once up to its first wait, as an engine does. Every wait reads the one Time of the engine,
// sampled once per frame, so all routines of a frame see the same instant. Destroying a Routine
// destroys its frame and every nested routine it was waiting on.

class Routine;

// What a suspended routine waits for; checked once per frame by the scheduler.
struct RoutineContext {
    const Time* time = nullptr;
};

class Routine {
  public:
    struct promise_type {
        std::function<bool()> ready;  // empty = resume at the next tick
        const RoutineContext* context = nullptr;
        std::coroutine_handle<promise_type> child;   // the nested routine this one waits on
        std::coroutine_handle<promise_type> parent;  // the routine waiting on this one
        std::exception_ptr failure;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
    [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
    [[nodiscard]] Handle handle() const { return handle_; }

  private:
    void reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    Handle handle_;
};

// Awaiting a routine runs it nested: the caller resumes once it has ended.
struct NestedAwaiter {
    Routine routine;
    bool await_ready() const noexcept { return routine.done(); }
    bool await_suspend(Routine::Handle caller);
    void await_resume();
};
inline NestedAwaiter operator co_await(Routine&& routine) {
    return NestedAwaiter{std::move(routine)};
}

// --- waits -----------------------------------------------------------------------------------

struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return seconds <= 0.0; }
    void await_suspend(Routine::Handle h) const {
        const Time* time = h.promise().context->time;
        const double until = time->time() + seconds;
        h.promise().ready = [time, until] { return time->time() >= until; };
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    double seconds;
    bool await_ready() const noexcept { return seconds <= 0.0; }
    void await_suspend(Routine::Handle h) const {
        const Time* time = h.promise().context->time;
        const double until = time->realtime_since_startup() + seconds;
        h.promise().ready = [time, until] { return time->realtime_since_startup() >= until; };
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        const Time* time = h.promise().context->time;
        const auto frame = time->frame_count();
        h.promise().ready = [time, frame] { return time->frame_count() > frame; };
    }
    void await_resume() const noexcept {}
};

// The result of an operation that finishes later (an HTTP request, a download). The producer calls
// complete(); a routine that awaits it resumes at the next routine tick after that.
template <class T>
class Completion {
  public:
    void complete(T value) { value_ = std::move(value); }
    [[nodiscard]] bool done() const { return value_.has_value(); }
    [[nodiscard]] const T& value() const { return *value_; }
    [[nodiscard]] T take() { return std::move(*value_); }

  private:
    std::optional<T> value_;
};

template <class T>
struct CompletionAwaiter {
    std::shared_ptr<Completion<T>> completion;
    bool await_ready() const noexcept { return completion->done(); }
    void await_suspend(Routine::Handle h) const {
        h.promise().ready = [c = completion] { return c->done(); };
    }
    T await_resume() const { return completion->take(); }
};

template <class T>
CompletionAwaiter<T> await_completion(std::shared_ptr<Completion<T>> completion) {
    return CompletionAwaiter<T>{std::move(completion)};
}

}  // namespace platform
