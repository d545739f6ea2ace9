/*
 * Turns the results of the sys socket calls into a SocketOutcome: a state, the error and a byte
 * count. Errors from the four transfer calls pass through one mapping, while end of stream is
 * recognised from the count received. Nothing is kept between calls, and the caller keeps the
 * descriptor.
 */
#include "platform/board/unix_socket.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "platform/sys/sockets.h"

namespace seq {

namespace {

SocketOutcome failure(sys::Error error) {
    // An expired socket time-out and a non-blocking call that would wait both report EAGAIN, so
    // both become timed_out.
    if (error.is(EAGAIN) || error.is(EWOULDBLOCK)) return {Io::timed_out, error};
    if (error.is(EPIPE) || error.is(ECONNRESET)) return {Io::closed, error};
    return {Io::failed, error};
}

std::span<const std::byte> bytes_of(std::span<const std::uint8_t> bytes) { return std::as_bytes(bytes); }
std::span<std::byte> bytes_of(std::span<std::uint8_t> bytes) { return std::as_writable_bytes(bytes); }

}  // namespace

std::string SocketOutcome::text() const { return error.code() != 0 ? error.text() : std::string(); }

SocketOutcome send_all(int fd, std::span<const std::uint8_t> bytes) {
    if (auto sent = sys::send_all(fd, bytes_of(bytes)); !sent) return failure(sent.error());
    return {Io::ok, sys::Error(0), bytes.size()};
}

SocketOutcome send_some(int fd, std::span<const std::uint8_t> bytes) {
    // MSG_DONTWAIT keeps this one call from blocking even on a blocking socket.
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
    // A short count means the stream ended early; the bytes that did arrive are still counted.
    if (*got < bytes.size()) return {Io::closed, sys::Error(0), *got};
    return {Io::ok, sys::Error(0), *got};
}

sys::Result<void> set_socket_timeouts(int fd, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    // tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us.
    tv.tv_usec = (milliseconds % 1000) * 1000;
    if (auto set = sys::set_option(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv); !set) return set;
    return sys::set_option(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace seq
