#include "platform/sys/channel.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/calls.h"
#include "platform/sys/signals.h"

namespace seq::sys {

static_assert(largest_channel_message <= PIPE_BUF, "a message must be one write to a pipe");

namespace {

Result<void> set_close_on_exec(int fd, bool closed) {
    const int flags = calls().fcntl(fd, F_GETFD, 0);
    const int wanted = closed ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC;
    if (flags < 0 || calls().fcntl(fd, F_SETFD, wanted) != 0) return last_error("fcntl");
    return {};
}

Result<void> leave_open_across_exec(int fd) { return set_close_on_exec(fd, false); }

// A pipe made once per run and never faulted in tests: no slot in the call
// table. O_DIRECT: every write of up to PIPE_BUF bytes is one packet, and
// a read takes one packet, as a message.
Result<void> packet_pipe(Fd& read_end, Fd& write_end) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_DIRECT | O_CLOEXEC) != 0) return last_error("pipe2");
    read_end = Fd(ends[0]);
    write_end = Fd(ends[1]);
    return {};
}

}  // namespace

Result<ChannelEnds> channel_pair() {
    ChannelEnds pair;
    if (auto made = packet_pipe(pair.child.in, pair.own.out); !made) return made.error();
    if (auto made = packet_pipe(pair.own.in, pair.child.out); !made) return made.error();
    if (auto open = leave_open_across_exec(pair.child.in.get()); !open) return open.error();
    if (auto open = leave_open_across_exec(pair.child.out.get()); !open) return open.error();
    return pair;
}

namespace {

Result<void> write_message(int fd, std::span<const std::byte> message) {
    ssize_t written;
    do {
        written = calls().write(fd, message.data(), message.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return last_error("write");
    if (static_cast<std::size_t>(written) != message.size()) return Error(EIO, "write");
    return {};
}

}  // namespace

Result<void> send_message(int fd, std::span<const std::byte> message, PipeSignal pipe_signal) {
    if (message.size() > largest_channel_message) return Error(EMSGSIZE, "write");
    if (pipe_signal == PipeSignal::held_by_caller) return write_message(fd, message);
    // SIGPIPE is held for the write: a side that has gone is EPIPE, and the
    // signal the write raised for it is dropped, unless the caller held
    // SIGPIPE itself.
    sigset_t pipe_alone;
    sigemptyset(&pipe_alone);
    sigaddset(&pipe_alone, SIGPIPE);
    const auto mask = block_signals(pipe_alone);
    const auto written = write_message(fd, message);
    if (!written && written.error().is(EPIPE) && mask && sigismember(&*mask, SIGPIPE) == 0) {
        // A signal pending while its action is to ignore it is dropped.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (const auto before = set_signal_action(SIGPIPE, ignore)) (void)set_signal_action(SIGPIPE, *before);
    }
    if (mask) (void)set_signal_mask(*mask);
    return written;
}

Result<std::size_t> receive_message(int fd, std::span<std::byte> into) {
    for (;;) {
        const ssize_t n = calls().read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return last_error("read");
    }
}

Result<void> keep_from_children(int fd) { return set_close_on_exec(fd, true); }

}  // namespace seq::sys
