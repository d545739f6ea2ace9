/*
 * Sets up the board's Unix socket and gives the server its non-blocking accept, its stop-signal
 * descriptor and its poll. listen_unix clears away a stale socket, binds, listens and records the
 * new file's device and inode, which remove_socket later compares before it unlinks. The
 * descriptors from listen_unix and make_stop_signal_fd can be watched together through
 * wait_for_any, and accept_client then takes one client per call.
 */
#include "platform/board/server/server_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <iterator>

#include "platform/board/link/board_socket_path.h"
#include "platform/sys/files.h"
#include "platform/sys/signals.h"
#include "platform/sys/sockets.h"

namespace seq {

namespace {

// Whether anybody listens at the socket `path`: nothing when connecting
// is refused (a stale socket), the error when it cannot be told.
sys::Result<bool> is_in_use(const std::string& path) {
    const auto probe = sys::connect_unix(path);
    if (probe) return true;
    if (probe.error().is(ECONNREFUSED)) return false;
    return probe.error();
}

}  // namespace

Result<void, std::string> prepare_private_dir(const std::string& dir) {
    // A directory that already exists is no failure here; the check below judges it either way.
    if (auto made = sys::make_directory(dir, 0700); !made && !made.error().is(EEXIST))
        return "cannot create " + dir + ": " + made.error().text();
    if (!private_dir_is_safe(dir))
        return dir + " must be a directory of this user, closed to others; not using it";
    return {};
}

Result<void, std::string> listen_unix(const std::string& path, ListeningSocket& socket) {
    // sun_path must also hold the terminating zero, so a path as long as the array is refused.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return "the socket path " + path + " is too long";
    // lstat does not follow symbolic links, so a link at the path counts as something other than a
    // socket and is left alone.
    if (const auto st = sys::lstat(path)) {
        if (!S_ISSOCK(st->st_mode)) return path + " exists and is not a socket; not replacing it";
        const auto in_use = is_in_use(path);
        if (!in_use) return "cannot tell whether " + path + " is in use: " + in_use.error().text();
        if (*in_use) return "another board is already running at " + path;
        if (auto removed = sys::unlink(path); !removed)
            return "cannot remove the stale socket " + path + ": " + removed.error().text();
    } else if (!st.error().is(ENOENT)) {
        return "cannot look at " + path + ": " + st.error().text();
    }
    auto fd = sys::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (!fd) return "cannot make a socket: " + fd.error().text();
    // The socket file is born 0600: nobody else may draw on, or read, the board.
    const mode_t old_mask = sys::set_creation_mask(0177);
    const auto bound = sys::bind_unix(fd->get(), path);
    sys::set_creation_mask(old_mask);
    if (!bound) return "cannot listen at " + path + ": " + bound.error().text();
    if (auto listening = sys::listen(fd->get(), 64); !listening) {
        (void)sys::unlink(path);
        return "cannot listen at " + path + ": " + listening.error().text();
    }
    const auto st = sys::lstat(path);
    if (!st) {
        (void)sys::unlink(path);
        return "cannot listen at " + path + ": " + st.error().text();
    }
    // Filled in only once everything has succeeded; on an error the caller's socket is unchanged.
    socket.fd = std::move(*fd);
    socket.device = st->st_dev;
    socket.inode = st->st_ino;
    return {};
}

void remove_socket(const std::string& path, const ListeningSocket& socket) {
    const auto st = sys::lstat(path);
    if (st && st->st_dev == socket.device && st->st_ino == socket.inode) (void)sys::unlink(path);
}

sys::Result<sys::Fd> make_stop_signal_fd() {
    if (auto ignored = sys::ignore_signal(SIGPIPE); !ignored) return ignored.error();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocked before the descriptor is made, because a signal still delivered the default way
    // would end the process instead of waiting to be read.
    if (auto blocked = sys::block_signals(set); !blocked) return blocked.error();
    return sys::signal_fd(set);
}

AcceptOutcome accept_client(int listen_fd) {
    auto fd = sys::accept(listen_fd, SOCK_NONBLOCK);
    if (fd) return {std::move(*fd), sys::Error(0)};
    // Nobody waits (any more: one that gave up while queued is no failure).
    if (fd.error().is(EAGAIN) || fd.error().is(EWOULDBLOCK) || fd.error().is(ECONNABORTED)) return {};
    return {sys::Fd{}, fd.error()};
}

sys::Result<void> wait_for_any(std::span<Watch> watches, int timeout_ms) {
    pollfd fds[8];
    if (watches.size() > std::size(fds)) return sys::Error(EINVAL);
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const Watch& w = watches[i];
        fds[i] = {w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0};
    }
    for (;;) {
        // A signal does not end the wait: the poll starts again with the full timeout_ms.
        const auto ready = sys::poll(std::span(fds, watches.size()), timeout_ms);
        if (ready) break;
        if (!ready.error().is(EINTR)) return ready.error();
    }
    for (std::size_t i = 0; i < watches.size(); ++i) {
        Watch& w = watches[i];
        const short got = fds[i].revents;
        // poll reports these even when they were not asked for. They count as readiness in
        // whichever direction is watched, so that the caller's next read or write meets the error.
        // After a timeout all flags are false.
        const bool trouble = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        w.readable = w.read && ((got & POLLIN) != 0 || trouble);
        w.writable = w.write && ((got & POLLOUT) != 0 || trouble);
    }
    return {};
}

}  // namespace seq
