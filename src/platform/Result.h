#pragma once

// How the platform layer reports an operation that can fail: a Result holds either the value or
// the Error that says why there is none. Every call of the layer that the caller is meant to
// handle answers this way; exceptions are left for programming errors (a behaviour that reaches
// for its engine before it has one). A caller that decides to go on without the value logs the
// error where it decides so.
//
//   Result<std::string> id = identity.android_id();
//   if (!id.ok()) { spdlog::warn("no device id: {}", id.error()); }
//   Result<> saved = preferences.save();   // Result<> carries no value, only success or an error

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// Why an operation failed, in words fit for a log line: never a secret.
struct Error {
    std::string message;
};

// The error of a failed Result: `return fail("no such file");`.
[[nodiscard]] inline Error fail(std::string message) {
    return Error{std::move(message)};
}

template <class T = void>
class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; reaching for it in a failed Result is a programming error and throws.
    [[nodiscard]] T& value() & { return checked(); }
    [[nodiscard]] const T& value() const& { return const_cast<Result*>(this)->checked(); }
    [[nodiscard]] T&& value() && { return std::move(checked()); }
    [[nodiscard]] T& operator*() & { return value(); }
    [[nodiscard]] const T& operator*() const& { return value(); }
    [[nodiscard]] T* operator->() { return &value(); }
    [[nodiscard]] const T* operator->() const { return &value(); }

    // Why it failed; empty when it did not.
    [[nodiscard]] const std::string& error() const {
        static const std::string kNone;
        return ok() ? kNone : std::get<1>(state_).message;
    }

  private:
    T& checked() {
        if (!ok()) {
            throw std::logic_error("the value of a failed result was used: " + error());
        }
        return std::get<0>(state_);
    }
    std::variant<T, Error> state_;
};

// Success or an error, with no value.
template <>
class Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}  // NOLINT: implicit

    [[nodiscard]] bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace platform
