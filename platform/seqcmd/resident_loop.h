// seqcmd resident: the lines of a whole tool run, one at a time, over a
// channel the tool started it with (seqcmd /R IN OUT), each carried out exactly
// as seqcmd /C LINE would carry it out, its exit status sent back.
//
// Between lines the ending signals (Ctrl+C, SIGQUIT, SIGTERM, SIGHUP) are
// held, so that a Ctrl+C the tool takes for itself while it works does not
// end the interpreter it still needs; during a line they act as in a fresh
// seqcmd, and one that ends it ends the line with that signal, which the
// tool then reads from its wait. The channel closed (the tool done, or
// gone) ends seqcmd. Nothing is carried from one line to the next but the
// views of the folders looked in (dosfs::FollowedFolders), which change
// notices keep current.
#pragma once

#include "platform/seqcmd/commands.h"

namespace seq::seqcmd {

// The exit status of the resident seqcmd: 0 when the tool closed the
// channel, 2 when `in` (the lines) and `out` (the statuses) are no channel.
// A line's program that is `in_process` runs in seqcmd's own process.
int serve_lines(int in, int out, const InProcessProgram* in_process = nullptr);

}  // namespace seq::seqcmd
