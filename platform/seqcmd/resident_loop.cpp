#include "platform/seqcmd/resident_loop.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/dosfs/followed_folders.h"
#include "platform/process/processor_pin.h"
#include "platform/process/resident_program.h"
#include "platform/seqcmd/command_line.h"
#include "platform/sys/channel.h"
#include "platform/sys/files.h"
#include "platform/sys/signals.h"

namespace seq::seqcmd {

namespace {

// Held between lines: the ending signals, and SIGPIPE, so that a status
// written to a tool that has gone is EPIPE (and seqcmd ends, as when the
// tool closes the channel).
sigset_t held_between_lines() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, s);
    return set;
}

}  // namespace

int serve_lines(int in, int out, const InProcessProgram* in_process) {
    for (const int fd : {in, out}) {
        const auto st = sys::fstat(fd);
        if (!st || !S_ISFIFO(st->st_mode)) return 2;
        // The programs it starts (PICLOAD) have no business with the channel.
        (void)sys::keep_from_children(fd);
    }
    const auto line_mask = sys::block_signals(held_between_lines());
    if (!line_mask) return 2;

    // The one thing a line leaves for the next: what the folders hold,
    // kept current, never a guess.
    const dosfs::FollowedFolders folders;
    ProcessorPin pin;
    std::byte message[largest_message];
    for (;;) {
        const auto got = sys::receive_message(in, message);
        // The tool closing its end is the end of the run; a read that fails
        // (`in` no end to read lines from) is no channel.
        if (!got) return 2;
        if (*got == 0) return 0;
        const auto* text = reinterpret_cast<const char*>(message);
        if (text[0] == processor_message) {
            if (const auto processor = number_in_message(std::string_view(text + 1, *got - 1)))
                (void)pin.hold(*processor);
            continue;
        }
        if (text[0] != line_message) return 2;
        const std::string line(text + 1, *got - 1);

        (void)sys::set_signal_mask(*line_mask);
        const int status = run_line(line, ProgramStart::as_child, in_process, &pin);
        (void)sys::block_signals(held_between_lines());

        const std::string reply = std::to_string(status);
        const auto reply_bytes = std::as_bytes(std::span(reply.data(), reply.size()));
        if (!sys::send_message(out, reply_bytes, sys::PipeSignal::held_by_caller)) return 0;
    }
}

}  // namespace seq::seqcmd
