/*
 * Sets up the Unix socket that a board listens on and supplies the waits for serving it.
 * prepare_private_dir and listen_unix return nothing on success and a message for the log on
 * failure. listen_unix records the device and inode of the socket file it made, and remove_socket
 * compares them before it deletes anything. The descriptors for listening, clients and stop
 * signals are all non-blocking, so waiting is done in poll, through wait_readable or wait_for_any.
 */
#include "platform/board/server_socket.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/board/board_socket_path.h"

namespace seq {

namespace {

std::string error_text(int error) { return std::strerror(error); }

bool make_address(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for a closing zero, which the cleared structure supplies: with a
    // sun_path of 108 bytes, 107 characters still fit.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// True when the socket at addr has nobody listening: connecting is refused.
bool is_stale(const sockaddr_un& addr, int& error) {
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe) {
        error = errno;
        return false;
    }
    int rc;
    do {
        rc = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // An error of 0 beside a false result means that somebody answered; any other value means that
    // the probe could not tell. listen_unix words its message by this.
    error = rc == 0 ? 0 : errno;
    return rc != 0 && errno == ECONNREFUSED;
}

}  // namespace

std::optional<std::string> prepare_private_dir(const std::string& dir) {
    // A directory left by an earlier run is no failure. Its mode is not changed here, so the check
    // below decides for old and new directories alike.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + dir + ": " + error_text(errno);
    if (!private_dir_is_safe(dir))
        return dir + " must be a directory of this user, closed to others; not using it";
    return std::nullopt;
}

std::optional<std::string> listen_unix(const std::string& path, ListeningSocket& socket) {
    sockaddr_un addr;
    if (!make_address(path, addr)) return "the socket path " + path + " is too long";
    struct stat st{};
    // lstat does not follow a symbolic link, so a link at the path counts as something that is not
    // a socket and stays in place.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path + " exists and is not a socket; not replacing it";
        int error = 0;
        if (!is_stale(addr, error)) {
            if (error == 0) return "another board is already running at " + path;
            return "cannot tell whether " + path + " is in use: " + error_text(error);
        }
        if (::unlink(path.c_str()) != 0) return "cannot remove the stale socket " + path + ": " + error_text(errno);
    } else if (errno != ENOENT) {
        return "cannot look at " + path + ": " + error_text(errno);
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return "cannot make a socket: " + error_text(errno);
    // The socket file is born 0600: nobody else may draw on, or read, the board.
    const mode_t old_mask = ::umask(0177);
    // The mask belongs to the whole process: a file created by another thread before it is put
    // back would get it too, so nothing but the bind stands in between.
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0) return "cannot listen at " + path + ": " + error_text(bind_error);
    if (::listen(fd.get(), 64) != 0 || ::lstat(path.c_str(), &st) != 0) {
        // Kept before unlink can overwrite errno.
        const int error = errno;
        ::unlink(path.c_str());
        return "cannot listen at " + path + ": " + error_text(error);
    }
    // The caller's socket is filled in only here, so every failure above leaves it as it was.
    socket.fd = std::move(fd);
    socket.device = st.st_dev;
    socket.inode = st.st_ino;
    return std::nullopt;
}

void remove_socket(const std::string& path, const ListeningSocket& socket) {
    struct stat st{};
    // If the file was replaced since listen_unix, its device or inode differs and it is left to
    // its new owner.
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == socket.device && st.st_ino == socket.inode)
        ::unlink(path.c_str());
}

Fd make_stop_signal_fd() {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A signalfd delivers only signals that are blocked; unblocked, SIGINT would still end the
    // process. Threads inherit the mask, so this has to run before any are started.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return Fd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

Ready wait_readable(int fd, int stop_fd, int timeout_ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeout_ms);
        if (n < 0) {
            // An interrupted wait starts again with the full timeout, so the total can exceed
            // timeout_ms.
            if (errno == EINTR) continue;
            return Ready::failed;
        }
        if (n == 0) return Ready::timed_out;
        // The stop descriptor is looked at first, so a stop wins even when fd is readable too.
        if (fds[1].revents != 0) return Ready::stop;
        // A hang-up or error shows as readable: the read then tells which.
        return Ready::readable;
    }
}

Fd accept_client(int listen_fd) {
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) return Fd(fd);
        // An empty Fd covers both no client waiting and a real failure; errno tells them apart.
        if (errno != EINTR) return Fd{};
    }
}

bool wait_for_any(std::span<Watch> watches, int timeout_ms) {
    pollfd fds[8];
    // More than eight watches are refused before their flags are touched; a larger set needs a
    // larger array.
    if (watches.size() > std::size(fds)) return false;
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const Watch& w = watches[i];
        fds[i] = {w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0};
    }
    for (;;) {
        const int n = ::poll(fds, watches.size(), timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        break;
    }
    for (std::size_t i = 0; i < watches.size(); ++i) {
        Watch& w = watches[i];
        const short got = fds[i].revents;
        // Trouble sets whichever directions were asked for, so the caller's next read or write
        // meets the error. After a timeout every flag is false and the result is still true.
        const bool trouble = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        w.readable = w.read && ((got & POLLIN) != 0 || trouble);
        w.writable = w.write && ((got & POLLOUT) != 0 || trouble);
    }
    return true;
}

}  // namespace seq
