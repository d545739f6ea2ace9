/*
 * Makes, connects and uses sockets, turning a failed call into an Error with its errno and name.
 * Unix paths pass through unix_address first, so an unfit path fails before a socket is made or
 * bound. accept, send_some and receive_some repeat on EINTR, and send_all and receive_full loop
 * over the latter two, so a signal does not cut a transfer short.
 */
#include "platform/sys/sockets.h"

#include <sys/time.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "platform/sys/calls.h"

namespace seq::sys {

namespace {

// Fits only calls that give 0 for success, not those that return a count or a descriptor. It reads
// errno, so nothing may run between the call and this.
Result<void> done_or_error(int result, const char* call) {
    if (result != 0) return last_error(call);
    return {};
}

Result<sockaddr_un> unix_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing zero must fit too: of the 108 bytes Linux has in sun_path, a path may fill 107.
    // An empty path is refused because a leading zero byte would make Linux take the address as an
    // abstract name.
    if (path.empty() || path.size() >= sizeof address.sun_path) return Error(ENAMETOOLONG, "bind");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

}  // namespace

Result<Fd> socket(int domain, int type, int protocol) {
    // Close-on-exec is set in the same call, so a fork and exec in another thread cannot inherit
    // the descriptor in between.
    const int fd = calls().socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return last_error("socket");
    return Fd(fd);
}

Result<Fd> connect_unix(const std::string& path) {
    const auto address = unix_address(path);
    if (!address) return address.error();
    auto fd = sys::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!fd) return fd.error();
    // A Unix connect that a signal interrupts was given up by the kernel
    // (it waited for room in the listener's backlog and never queued the
    // connection, unlike TCP's, which goes on): it is made again. Should
    // the first have got through after all, the second says so with
    // EISCONN.
    for (bool again = false;; again = true) {
        if (calls().connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        // Counts as success only from the second try on; on the first it is returned as an error.
        if (again && errno == EISCONN) break;
        if (errno != EINTR) return last_error("connect");
    }
    return std::move(*fd);
}

// A Unix connect waits for room in the backlog as long as the socket's send
// time-out allows: the time left is set before each try.
Result<Fd> connect_unix(const std::string& path, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto address = unix_address(path);
    if (!address) return address.error();
    auto fd = sys::socket(AF_UNIX, SOCK_STREAM, 0);
    if (!fd) return fd.error();
    // One deadline covers all tries, so repeated signals cannot stretch the wait, and the steady
    // clock ignores changes to the system time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (bool again = false;; again = true) {
        // Rounded up, so a remainder below one microsecond becomes 1 and not 0, which SO_SNDTIMEO
        // would take as no limit. 1,500,000 microseconds left are set as 1 second and 500,000
        // microseconds. A timeout_ms of 0 or less ends in EAGAIN without a try.
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Error(EAGAIN, "connect");
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(left / 1'000'000);
        limit.tv_usec = static_cast<suseconds_t>(left % 1'000'000);
        if (calls().setsockopt(fd->get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return last_error("setsockopt");
        if (calls().connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        if (again && errno == EISCONN) break;
        if (errno != EINTR) return last_error("connect");
    }
    return std::move(*fd);
}

Result<void> bind_unix(int fd, const std::string& path) {
    const auto address = unix_address(path);
    if (!address) return address.error();
    return done_or_error(calls().bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), "bind");
}

Result<void> bind(int fd, const sockaddr* address, socklen_t length) {
    return done_or_error(calls().bind(fd, address, length), "bind");
}

Result<sockaddr_storage> local_address(int fd) {
    // Large enough for any address family; the caller looks at ss_family to know which type to
    // read it as.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (calls().getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_error("getsockname");
    return address;
}

Result<sockaddr_storage> peer_address(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (calls().getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_error("getpeername");
    return address;
}

Result<void> listen(int fd, int backlog) { return done_or_error(calls().listen(fd, backlog), "listen"); }

Result<Fd> accept(int listener, int flags) {
    for (;;) {
        // SOCK_NONBLOCK in flags applies to the accepted socket, not to the listener.
        const int fd = calls().accept4(listener, nullptr, nullptr, flags | SOCK_CLOEXEC);
        if (fd >= 0) return Fd(fd);
        if (errno != EINTR) return last_error("accept4");
    }
}

Result<std::size_t> send_some(int fd, std::span<const std::byte> bytes, int flags) {
    for (;;) {
        const ssize_t n = calls().send(fd, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return last_error("send");
    }
}

// A short send moves the span on: of 10 bytes with 4 taken, 6 go to the next turn. After an error
// the caller does not learn how many bytes had already gone out.
Result<void> send_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const auto sent = send_some(fd, bytes);
        if (!sent) return sent.error();
        bytes = bytes.subspan(*sent);
    }
    return {};
}

Result<std::size_t> receive_some(int fd, std::span<std::byte> into, int flags) {
    for (;;) {
        const ssize_t n = calls().recv(fd, into.data(), into.size(), flags);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return last_error("recv");
    }
}

// A count below into.size() means the peer closed early and is no error. When a call fails, the
// count is lost, though bytes that came before it are already in the buffer.
Result<std::size_t> receive_full(int fd, std::span<std::byte> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const auto got = receive_some(fd, into.subspan(done));
        if (!got) return got.error();
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

Result<void> set_option(int fd, int level, int name, const void* value, socklen_t length) {
    return done_or_error(calls().setsockopt(fd, level, name, value, length), "setsockopt");
}

Result<void> get_option(int fd, int level, int name, void* value, socklen_t& length) {
    return done_or_error(calls().getsockopt(fd, level, name, value, &length), "getsockopt");
}

Result<int> unacknowledged_bytes(int fd) {
    int bytes = 0;
    if (calls().ioctl(fd, SIOCOUTQ, &bytes) != 0) return last_error("ioctl");
    return bytes;
}

Result<void> shutdown(int fd, int how) { return done_or_error(calls().shutdown(fd, how), "shutdown"); }

Result<PeerCredentials> peer_credentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel keeps these from the time the connection was set up, so a later change of user in
    // the peer does not show.
    if (calls().getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return last_error("getsockopt");
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

Result<int> poll(std::span<pollfd> fds, int timeout_ms) {
    // Not repeated on EINTR, since the same timeout_ms would start the whole wait again.
    const int ready = calls().poll(fds.data(), fds.size(), timeout_ms);
    if (ready < 0) return last_error("poll");
    return ready;
}

}  // namespace seq::sys
