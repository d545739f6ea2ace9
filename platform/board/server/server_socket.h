// The listening side of the board device, and the server's waits.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>

#include "platform/board/link/unix_socket.h"
#include "platform/sys/result.h"

namespace seq {

struct ListeningSocket {
    sys::Fd fd;
    dev_t device = 0;
    ino_t inode = 0;
};

// Creates the per-user directory (0700) when it is missing and checks that
// it is safe to use (board_socket_path.h). The error text when not.
Result<void, std::string> prepare_private_dir(const std::string& dir);

// Listens at `path`, a socket of mode 0600, without blocking: accept_client
// returns at once when nobody waits. A path that exists is used only
// when it is a stale socket (nobody answers there), which is replaced;
// anything else is refused. The error text when refused or failed.
Result<void, std::string> listen_unix(const std::string& path, ListeningSocket& socket);

// Removes the socket file, unless something else has taken its place.
void remove_socket(const std::string& path, const ListeningSocket& socket);

// Blocks SIGINT and SIGTERM in the calling thread (and the threads it starts
// later) and gives a descriptor that becomes readable when one arrives. Also
// ignores SIGPIPE. Call before starting any thread.
sys::Result<sys::Fd> make_stop_signal_fd();

// The next waiting client, its socket non-blocking. An empty fd and error
// 0 when nobody waits; an empty fd and the error when the accept failed
// (EMFILE: this process has no descriptor left for it), the client then
// still waiting in the backlog.
struct AcceptOutcome {
    sys::Fd fd;
    sys::Error error{0};
};
AcceptOutcome accept_client(int listen_fd);

// One descriptor of a wait_for_any: what to wait for, and what came.
struct Watch {
    int fd = -1;
    bool read = false;
    bool write = false;
    bool readable = false;  // also a hang-up or an error: the next call tells
    bool writable = false;
};
// Waits until one of `watches` is ready or `timeout_ms` passes (-1:
// forever); the error when the wait itself failed.
sys::Result<void> wait_for_any(std::span<Watch> watches, int timeout_ms);

}  // namespace seq
