// The board's socket calls as its client and server use them: the calls
// of platform/sys, with each outcome put in the class the protocol acts on
// and the call's own error kept for a log line. No file of the board reads
// errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq {

enum class Io {
    ok,
    closed,     // the peer closed or reset (before or in the middle of the bytes)
    timed_out,  // the socket's time-out ran out, or a non-blocking socket is not ready
    failed,
};

struct SocketOutcome {
    Io io = Io::ok;
    // The failing call's error; 0 for ok and for a peer that closed cleanly.
    sys::Error error{0};
    // Bytes moved, for send_some and recv_some.
    std::size_t count = 0;

    bool ok() const { return io == Io::ok; }
    // The error's text, for a log line or a message ("" without one).
    std::string text() const;
};

// Sends all bytes; never raises SIGPIPE.
SocketOutcome send_all(int fd, std::span<const std::uint8_t> bytes);
// Receives exactly bytes.size() bytes.
SocketOutcome recv_exact(int fd, std::span<std::uint8_t> bytes);
// Receives what is there, at least one byte. On a non-blocking socket with
// nothing there: timed_out, nothing received.
SocketOutcome recv_some(int fd, std::span<std::uint8_t> bytes);
// Sends what the socket takes now without waiting (maybe nothing: count 0
// and timed_out when its buffer is full); never raises SIGPIPE.
SocketOutcome send_some(int fd, std::span<const std::uint8_t> bytes);

// The same as send_all, recv_some and recv_exact, but waiting only while
// the peer shows signs of life: timed_out once no byte has moved for
// `quiet_ms`, however long the whole takes. Whatever the socket's own
// time-outs (each call is made without waiting, the waits are polls).
SocketOutcome send_all_within(int fd, std::span<const std::uint8_t> bytes, int quiet_ms);
SocketOutcome recv_some_within(int fd, std::span<std::uint8_t> bytes, int quiet_ms);
SocketOutcome recv_exact_within(int fd, std::span<std::uint8_t> bytes, int quiet_ms);

}  // namespace seq
