#include "platform/board/unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace seq {

bool Fd::reset() {
    if (fd_ < 0) return true;
    // A close interrupted by a signal has still released the descriptor on
    // Linux, so it is never retried.
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

Fd connect_unix(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return Fd{};
    std::memcpy(addr.sun_path, path.data(), path.size());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return Fd{};
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Fd{};
    return fd;
}

static Io io_error() {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::timed_out;
    if (errno == EPIPE || errno == ECONNRESET) return Io::closed;
    return Io::failed;
}

Io send_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return Io::ok;
}

Io send_some(int fd, std::span<const std::uint8_t> bytes, std::size_t& sent) {
    sent = 0;
    for (;;) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error();
        }
        sent = static_cast<std::size_t>(n);
        return Io::ok;
    }
}

Io recv_some(int fd, std::span<std::uint8_t> bytes, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error();
        }
        if (n == 0) return Io::closed;
        got = static_cast<std::size_t>(n);
        return Io::ok;
    }
}

Io recv_exact(int fd, std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::size_t got = 0;
        const Io io = recv_some(fd, bytes, got);
        if (io != Io::ok) return io;
        bytes = bytes.subspan(got);
    }
    return Io::ok;
}

bool set_socket_timeouts(int fd, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

std::string last_error_text() { return std::strerror(errno); }

}  // namespace seq
