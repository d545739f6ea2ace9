#include "platform/sys/channel.h"

#include <fcntl.h>
#include <sys/socket.h>


#include "platform/sys/calls.h"

namespace seq::sys {

Result<ChannelEnds> channel_pair() {
    int ends[2] = {-1, -1};
    // socketpair is made once per run and never faulted in tests: no slot
    // in the call table.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return last_error("socketpair");
    ChannelEnds pair{Fd(ends[0]), Fd(ends[1])};
    const int flags = calls().fcntl(pair.child.get(), F_GETFD, 0);
    if (flags < 0 || calls().fcntl(pair.child.get(), F_SETFD, flags & ~FD_CLOEXEC) != 0) return last_error("fcntl");
    return pair;
}

Result<void> keep_from_children(int fd) {
    const int flags = calls().fcntl(fd, F_GETFD, 0);
    if (flags < 0 || calls().fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return last_error("fcntl");
    return {};
}

}  // namespace seq::sys
