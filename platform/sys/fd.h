// The one owner of a file descriptor: closed at destruction, never twice.
#pragma once

#include "platform/sys/result.h"

namespace seq::sys {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes now (errors ignored: the descriptor is released all the same).
    void reset(int fd = -1);
    // Closes now and reports a delayed write error. Linux releases the
    // descriptor even when close fails, so it is never retried; EINTR
    // after the release is no failure.
    Result<void> close();

private:
    int fd_ = -1;
};

}  // namespace seq::sys
