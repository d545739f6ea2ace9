// Who is at the other end of a local socket: the kernel's credentials of
// the peer (SO_PEERCRED), taken when it connected (a client) or when it
// began to listen (a server).
#pragma once

#include <sys/types.h>

#include "platform/sys/result.h"
#include "platform/sys/sockets.h"

namespace seq {

using sys::PeerCredentials;

sys::Result<PeerCredentials> peer_credentials(int fd);

// This process's real user id.
uid_t own_user_id();

}  // namespace seq
