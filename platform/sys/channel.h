// A message channel between this process and one child of its own: a pair
// of connected Unix sockets that keep each message whole (SOCK_SEQPACKET).
#pragma once

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::sys {

struct ChannelEnds {
    Fd own;    // closed on exec: no other program ever holds it
    Fd child;  // left open across exec, for the one child it is meant for
};

Result<ChannelEnds> channel_pair();

// Marks `fd` close-on-exec, so that the programs this process starts do not
// inherit it.
Result<void> keep_from_children(int fd);

}  // namespace seq::sys
