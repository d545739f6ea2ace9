// Who is at the other end of a local socket: the kernel's credentials of
// the peer (SO_PEERCRED), taken when it connected (a client) or when it
// began to listen (a server), and the command line of a process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/sys/result.h"
#include "platform/sys/sockets.h"

namespace seq {

using sys::PeerCredentials;

sys::Result<PeerCredentials> peer_credentials(int fd);

// This process's real user id.
uid_t own_user_id();

// The arguments a process was started with (argv[0] first), at most
// `limit` bytes of them; empty when they cannot be read (the process has
// ended, or it is not ours to look at).
std::vector<std::string> process_arguments(pid_t pid, std::size_t limit = 4096);

}  // namespace seq
