// Socket calls, each wrapped once, for the board's device socket and its
// monitor: EINTR retried where a retry is right, every failure returned as
// the call's errno.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::sys {

Result<Fd> socket(int domain, int type, int protocol);

// A Unix stream socket connected to `path` (ENAMETOOLONG when the path
// does not fit the address). An interrupted connect is made again.
Result<Fd> connect_unix(const std::string& path);
// The same, waiting at most `timeout_ms` (above 0) in all for room in the
// listener's backlog: EAGAIN once that has run out (a listener that takes
// no connections, because it is stopped, say).
Result<Fd> connect_unix(const std::string& path, int timeout_ms);
Result<void> bind_unix(int fd, const std::string& path);
Result<void> bind(int fd, const sockaddr* address, socklen_t length);
// The address the socket is bound to (its port, for one bound to port 0).
Result<sockaddr_storage> local_address(int fd);
// The address of the socket's peer.
Result<sockaddr_storage> peer_address(int fd);
Result<void> listen(int fd, int backlog);
// The next waiting client, or EAGAIN when none waits on a non-blocking
// listener.
Result<Fd> accept(int listener, int flags);

// Sends what the socket takes in one call (MSG_NOSIGNAL: a peer that has
// gone is EPIPE, no signal).
Result<std::size_t> send_some(int fd, std::span<const std::byte> bytes, int flags = 0);
// Sends everything, blocking as the socket does.
Result<void> send_all(int fd, std::span<const std::byte> bytes);
// Up to into.size() bytes; 0 when the peer has closed.
Result<std::size_t> receive_some(int fd, std::span<std::byte> into, int flags = 0);
// Receives until `into` is full or the peer closes; how many came.
Result<std::size_t> receive_full(int fd, std::span<std::byte> into);

Result<void> set_option(int fd, int level, int name, const void* value, socklen_t length);
// Reads an option into `value` (TCP_INFO and the like); `length` is how
// much it may take, then how much it took.
Result<void> get_option(int fd, int level, int name, void* value, socklen_t& length);
// The bytes sent or queued on a TCP socket that its peer has not
// acknowledged yet (SIOCOUTQ).
Result<int> unacknowledged_bytes(int fd);
Result<void> shutdown(int fd, int how);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
// Who is at the other end of a Unix socket, as the kernel recorded it.
Result<PeerCredentials> peer_credentials(int fd);

// How many of `fds` are ready (0 when the time ran out); a signal ends the
// wait with EINTR, which the caller decides about.
Result<int> poll(std::span<pollfd> fds, int timeout_ms);

}  // namespace seq::sys
