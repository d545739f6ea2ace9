// The few socket calls the board's client and server make, each wrapped
// once: no other file of the board touches errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace seq {

// An owned file descriptor, closed at destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; true when the close reported success.
    bool reset();

private:
    int fd_ = -1;
};

enum class Io {
    ok,
    closed,     // the peer closed (before or in the middle of the bytes)
    timed_out,  // the socket's send or receive time-out ran out
    failed,
};

// Connects a stream socket to the Unix socket at `path`; an empty Fd when
// that fails (no such socket, nobody listening, path too long).
Fd connect_unix(const std::string& path);

// Sends all bytes, retrying after signals; never raises SIGPIPE.
Io send_all(int fd, std::span<const std::uint8_t> bytes);
// Receives exactly bytes.size() bytes.
Io recv_exact(int fd, std::span<std::uint8_t> bytes);
// Receives what is there, at least one byte; `got` says how many. On a
// non-blocking socket with nothing there: timed_out, nothing received.
Io recv_some(int fd, std::span<std::uint8_t> bytes, std::size_t& got);
// Sends what the socket takes now without waiting (maybe nothing: `sent`
// 0 and timed_out when its buffer is full); never raises SIGPIPE.
Io send_some(int fd, std::span<const std::uint8_t> bytes, std::size_t& sent);

// Send and receive time-outs of the socket, in milliseconds (0: none).
bool set_socket_timeouts(int fd, int milliseconds);

// The text of the last failing call's error, for a log line.
std::string last_error_text();

}  // namespace seq
