// A message channel between this process and one child of its own: two
// pipes in packet mode (O_DIRECT), one each way, each of which keeps every
// message whole. A hand-over through them costs about two thirds of one
// through a pair of Unix sockets here (6.7 against 10.2 us a round trip,
// both processes on one processor).
#pragma once

#include <cstddef>
#include <span>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::sys {

// One side's two descriptors: what it reads the other side's messages from
// and what it writes its own to.
struct ChannelEnd {
    Fd in;
    Fd out;
    explicit operator bool() const { return static_cast<bool>(in); }
    void reset() {
        in.reset();
        out.reset();
    }
};

struct ChannelEnds {
    ChannelEnd own;    // closed on exec: no other program ever holds it
    ChannelEnd child;  // left open across exec, for the one child it is meant for
};

Result<ChannelEnds> channel_pair();

// Largest message that travels whole.
inline constexpr std::size_t largest_channel_message = 4096;

// Writes one message of at most largest_channel_message bytes, whole. An
// other side that has gone is EPIPE, never SIGPIPE: the write holds it
// (`hold`), or the caller holds it already and keeps a pending one to
// itself (`held_by_caller`).
enum class PipeSignal { hold, held_by_caller };
Result<void> send_message(int fd, std::span<const std::byte> message, PipeSignal pipe_signal = PipeSignal::hold);
// The next message (cut to `into`); 0 bytes when the other side has closed
// its end or gone.
Result<std::size_t> receive_message(int fd, std::span<std::byte> into);

// Marks `fd` close-on-exec, so that the programs this process starts do not
// inherit it.
Result<void> keep_from_children(int fd);

}  // namespace seq::sys
