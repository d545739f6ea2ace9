/*
 * Forwards both queries unchanged to the sys layer, errors of the first included.
 */
#include "platform/board/link/peer_credentials.h"

#include "platform/sys/processes.h"

namespace seq {

sys::Result<PeerCredentials> peer_credentials(int fd) { return sys::peer_credentials(fd); }

uid_t own_user_id() { return sys::user_id(); }

}  // namespace seq
