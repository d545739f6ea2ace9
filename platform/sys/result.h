// Results of the system-call wrappers: a value, or the errno of the call
// that failed, passed up unchanged.
//
//   sys::Result<sys::Fd> file = sys::open(path, O_RDONLY);
//   if (!file) return to_dos_error(file.error());
//
// SEQ_TRY(expression) takes the value of a Result or returns its error from
// the enclosing function (which must return a Result too).
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <variant>

namespace seq::sys {

class Error {
public:
    explicit constexpr Error(int code) : code_(code) {}
    constexpr int code() const { return code_; }
    constexpr bool is(int code) const { return code_ == code; }
    constexpr bool operator==(const Error&) const = default;
    // The C library's text for the code ("No space left on device"), for
    // a log line or a message that names the system's reason.
    std::string text() const;

private:
    int code_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(error) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool ok() const { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    Error error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(error), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    Error error() const { return error_; }

private:
    Error error_{0};
    bool failed_ = false;
};

// The errno a failing call left, as an Error.
inline Error last_error() { return Error(errno); }

}  // namespace seq::sys

// A GNU statement expression, as GCC and Clang both accept: the value of a
// Result, or an early return of its error.
#define SEQ_TRY(expression)                                     \
    ({                                                          \
        auto seq_try_result_ = (expression);                    \
        if (!seq_try_result_) return seq_try_result_.error();   \
        std::move(seq_try_result_).value();                     \
    })
