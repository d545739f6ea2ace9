// The one value-or-error type of the project, and the error of a system
// call.
//
//   Result<NewName, DosError> target = dosfs::resolve_new(path);
//   if (!target) return target.error();
//
// Result<T, E> holds a T, or the E that says why there is none; it is
// checked before it is used, never thrown. The system-call wrappers give
// sys::Result<T>, which is Result<T, sys::Error>: the errno of the call
// that failed, and which call that was, passed up unchanged.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

namespace seq {

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool ok() const { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    const E& error() const { return error_; }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace seq

namespace seq::sys {

// The errno of a failed system call, with the call's name ("openat") so
// that a log line or a message can say which call failed.
class Error {
public:
    constexpr Error() = default;
    explicit constexpr Error(int code, const char* call = "") : code_(code), call_(call) {}
    constexpr int code() const { return code_; }
    constexpr bool is(int code) const { return code_ == code; }
    // The same cause: two failures with one errno are one error to a caller,
    // whichever call met it.
    constexpr bool operator==(const Error& other) const { return code_ == other.code_; }
    // The call that failed; "" when the error was not a call's.
    constexpr const char* call() const { return call_; }
    // The C library's text for the code ("No space left on device"), for
    // a log line or a message that names the system's reason.
    std::string text() const;
    // The call and the text: "openat: No such file or directory".
    std::string describe() const;

private:
    int code_ = 0;
    const char* call_ = "";
};

template <class T>
using Result = seq::Result<T, Error>;

// The errno that the call named `call` left, as an Error.
inline Error last_error(const char* call) { return Error(errno, call); }

}  // namespace seq::sys
