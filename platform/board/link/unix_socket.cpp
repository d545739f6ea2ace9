/*
 * Moves bytes over a socket and reports each result as a SocketOutcome, which sorts system errors
 * into timed out, closed and failed. The plain calls make one sys call each. The _within calls try
 * without blocking first and poll only when the socket has no data or no room. Their limit
 * measures silence rather than the whole transfer, so a slow peer that keeps moving bytes is not
 * cut off.
 */
#include "platform/board/link/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/sys/sockets.h"

namespace seq {

namespace {

SocketOutcome failure(sys::Error error) {
    // For a non-blocking call this only means not ready yet; the _within loops take it as their
    // cue to wait, not as the end.
    if (error.is(EAGAIN) || error.is(EWOULDBLOCK)) return {Io::timed_out, error};
    if (error.is(EPIPE) || error.is(ECONNRESET)) return {Io::closed, error};
    return {Io::failed, error};
}

std::span<const std::byte> bytes_of(std::span<const std::uint8_t> bytes) { return std::as_bytes(bytes); }
std::span<std::byte> bytes_of(std::span<std::uint8_t> bytes) { return std::as_writable_bytes(bytes); }

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or `deadline` has passed: ok,
// timed_out, or the poll's failure.
SocketOutcome wait_until(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so that 0.3 ms left polls for 1 ms; rounding down would give 0 and end the
        // wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {Io::timed_out};
        pollfd watched{fd, events, 0};
        const auto ready = sys::poll(std::span(&watched, 1), static_cast<int>(left));
        // Poll also counts a hang-up or socket error as ready; the caller's next send or receive
        // then finds out which it was.
        if (ready && *ready > 0) return {};
        // An interrupted poll goes round again with the time recomputed, so signals do not extend
        // the deadline.
        if (!ready && !ready.error().is(EINTR)) return {Io::failed, ready.error()};
    }
}

}  // namespace

std::string SocketOutcome::text() const { return error.code() != 0 ? error.text() : std::string(); }

SocketOutcome send_all(int fd, std::span<const std::uint8_t> bytes) {
    if (auto sent = sys::send_all(fd, bytes_of(bytes)); !sent) return failure(sent.error());
    return {Io::ok, sys::Error(0), bytes.size()};
}

SocketOutcome send_some(int fd, std::span<const std::uint8_t> bytes) {
    const auto sent = sys::send_some(fd, bytes_of(bytes), MSG_DONTWAIT);
    if (!sent) return failure(sent.error());
    return {Io::ok, sys::Error(0), *sent};
}

SocketOutcome recv_some(int fd, std::span<std::uint8_t> bytes) {
    const auto got = sys::receive_some(fd, bytes_of(bytes));
    if (!got) return failure(got.error());
    if (*got == 0) return {Io::closed};
    return {Io::ok, sys::Error(0), *got};
}

SocketOutcome recv_exact(int fd, std::span<std::uint8_t> bytes) {
    const auto got = sys::receive_full(fd, bytes_of(bytes));
    if (!got) return failure(got.error());
    // A short count means the stream ended midway; the count tells how much of the buffer was
    // filled.
    if (*got < bytes.size()) return {Io::closed, sys::Error(0), *got};
    return {Io::ok, sys::Error(0), *got};
}

SocketOutcome send_all_within(int fd, std::span<const std::uint8_t> bytes, int quiet_ms) {
    std::size_t done = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(quiet_ms);
    while (done < bytes.size()) {
        const SocketOutcome sent = send_some(fd, bytes.subspan(done));
        if (sent.ok() && sent.count > 0) {
            done += sent.count;
            // Progress restarts the clock: with 5000 ms allowed, a peer taking some bytes every 4
            // s can go on indefinitely.
            deadline = Clock::now() + std::chrono::milliseconds(quiet_ms);
            continue;
        }
        if (!sent.ok() && sent.io != Io::timed_out) return {sent.io, sent.error, done};
        if (const SocketOutcome waited = wait_until(fd, POLLOUT, deadline); !waited.ok())
            return {waited.io, waited.error, done};
    }
    return {Io::ok, sys::Error(0), done};
}

SocketOutcome recv_some_within(int fd, std::span<std::uint8_t> bytes, int quiet_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(quiet_ms);
    for (;;) {
        const auto got = sys::receive_some(fd, bytes_of(bytes), MSG_DONTWAIT);
        if (got && *got == 0) return {Io::closed};
        if (got) return {Io::ok, sys::Error(0), *got};
        const SocketOutcome failed = failure(got.error());
        if (failed.io != Io::timed_out) return failed;
        if (const SocketOutcome waited = wait_until(fd, POLLIN, deadline); !waited.ok()) return waited;
    }
}

SocketOutcome recv_exact_within(int fd, std::span<std::uint8_t> bytes, int quiet_ms) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each piece gets the full quiet_ms again, so the total time has no fixed bound.
        const SocketOutcome got = recv_some_within(fd, bytes.subspan(done), quiet_ms);
        if (!got.ok()) return {got.io, got.error, done};
        done += got.count;
    }
    return {Io::ok, sys::Error(0), done};
}

}  // namespace seq
