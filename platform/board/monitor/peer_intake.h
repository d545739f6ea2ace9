// How much of what was sent on a TCP connection its peer has taken: for a
// monitor stream, whether the page still reads.
//
// The peer's system acknowledges bytes as they land in its receive queue,
// read or not, so the acknowledged count alone cannot tell a page that
// reads from one that never does. When the peer's socket is on this machine
// (the monitor's usual loopback case) its receive queue is looked up
// (sock_diag), and what still sits unread there is not counted as taken.
#pragma once

#include <cstdint>
#include <optional>

namespace seq {

struct PeerIntake {
    std::uint64_t taken = 0;  // bytes the peer has taken so far
    bool waiting = false;     // bytes were sent that it has not taken yet
};

// For the connected TCP socket `fd`; nothing when it cannot be told.
std::optional<PeerIntake> peer_intake(int fd);

}  // namespace seq
