// seqcmd: the command interpreter that the tools hand their command lines
// to, run "/C" style: one line, carried out, and the result as exit code.
//
// Three commands and nothing more: COPY, REN and the start of a program. No
// redirection, pipes, variables or batch files, so no character typed into
// a name can change what a command does.
//
// Exit status, which the tools read:
//   0  the command did what was asked (a program: its own status, since it
//      runs in the interpreter's place)
//   1  the command failed (missing source, refused target, bad name, ...)
//   2  seqcmd itself was used wrongly (a bad option)
//   3  COPY kept an existing target because replacing it was not allowed
//      (a "No" answer, or no terminal and no /Y): no failure
//   4  COPY kept an existing read-only target (no owner write bit, root
//      included) although /Y or a "Yes" allowed replacing it
//   5  COPY replaced the target after the answer "All"
//   6  COPY kept the target after the answer "Keep all"
//   7  as 4, after the answer "All"
// 5 to 7 tell a tool that the choice holds for the rest of its run: it
// then adds /Y (All) or /K (Keep all) to the copies of its later frames,
// which are neither asked nor given these statuses.
// Interrupted (Ctrl+C, also at the "Overwrite ...?" question, or SIGTERM,
// SIGHUP), seqcmd ends by that signal, after a copy in progress has been
// given up: the target whole or as it was, no temporary file left.
#include <string>
#include <string_view>

#include "platform/seqcmd/command_line.h"
#include "platform/seqcmd/command_words.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/seqcmd/in_process_viewer.h"
#include "platform/options/program_options.h"
#include "platform/process/process_start.h"
#include "platform/process/resident_program.h"
#include "platform/seqcmd/resident_loop.h"

namespace {

using namespace seq::seqcmd;

constexpr std::string_view seqcmd_help = R"help(Runs one command line and ends with its result, as a DOS command
interpreter run with /C does. The frame-sequence tools hand it their
COPY, REN and PICLOAD lines (it is their COMSPEC when none is set).

Commands:
  COPY SRC DST [/Y | /-Y | /K]
                     copies one ordinary file. It never copies a file onto
                     itself and never replaces DST silently: on a terminal
                     it asks "Overwrite DST (Yes/No/All/Keep all)?" (keys
                     Y, N, A, K), elsewhere it keeps DST; /Y (a word of its
                     own) or COPYCMD=/Y replaces, but never a read-only
                     file (no owner write bit, for root too) and never a
                     folder; /-Y asks even when COPYCMD says /Y; /K keeps
                     an existing DST without asking. A failed or
                     interrupted copy (Ctrl+C, a signal) leaves DST as it
                     was or whole, and no temporary file. A kill no
                     program can catch (SIGKILL, a crash) while a copy
                     replaces DST, or during any copy on a file system
                     without unnamed files, can leave a hidden
                     .seqcmd-copy-N.tmp (N 0 to 7) beside DST; the next
                     COPY into that folder that needs such a name (one
                     that replaces, or any on a file system without
                     unnamed files) removes it. With more than
                     eight copies into one folder at once the name is
                     .seqcmd-copy-PID-N.tmp, which stays until removed.
                     A wildcard in SRC must match exactly one file, and
                     DST holds none.
  REN OLD NEW        renames one file; never replaces an existing one.
                     NEW holds no wildcard.
  PROGRAM ARGS...    starts a program found in seqcmd's own folder, then
                     along PATH (never in the current folder), with the
                     words of the line (double quotes group) as arguments.
Every character is literal: there is no redirection, no pipe, no variable
and no batch file. Names are found ignoring case, and new names take the
upper-case DOS form; see frame-names(7).

A tool's whole run: seqcmd /R IN OUT, which the tools start themselves
when seqcmd is their interpreter (COMSPEC unset, or naming this very file).
It takes the run's command lines one at a time from the tool's descriptor
IN and carries out each exactly as seqcmd /C would (the same screens,
questions and statuses, Ctrl+C the same stop), then sends its exit status
back over OUT; a program of a line is started as its child (with every
processor seqcmd was started with: between lines seqcmd keeps to the
tool's). It ends when the tool closes IN. SEQ_INTERPRETER_PER_LINE=1 in a
tool's environment makes the tool start seqcmd /C once per line instead
(for benchmarks and tests).

Example:
  seqcmd /C COPY ABCD0007.TGA WXYZ0007.TGA

Environment:
  COPYCMD   /Y lets COPY replace existing files without asking.
  PATH      where programs are looked for after seqcmd's own folder.
  SEQ_INTERPRETER_PER_LINE
            1: the tools start seqcmd once per line, not once per run.

Exit codes:
  0    the command did what was asked (for a program: its own exit code)
  1    the command failed (missing source, refused target, bad name, ...)
  2    seqcmd was started without /C (or /R IN OUT) or with an option it does
       not take
  3    COPY kept an existing DST because replacing it was not allowed
  4    COPY refused to replace a read-only DST although /Y allowed it
  5    COPY replaced DST after the answer All
  6    COPY kept DST after the answer Keep all
  7    as 4, after the answer All
       All and Keep all are Yes and No for this copy; the statuses tell
       the tool that asked (dupeseq, bumpseq, dummyseq) to hand the choice
       on, as /Y or /K, to the copies of its later frames.
  Interrupted (Ctrl+C), seqcmd ends by SIGINT, as a shell reports it (130).
)help";

// A descriptor number, as the tool writes it: decimal digits only.
bool parse_descriptor(std::string_view text, int& fd) {
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    fd = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The program it starts in its place inherits the setting, and a
    // SIGCHLD ignored by whoever started seqcmd must not reach it.
    seq::take_default_child_signal();
    const seq::ProgramInfo program = {SEQ_PROGRAM_NAME, "/C COMMAND-LINE", seqcmd_help};
    if (argc < 2) {
        complain("seqcmd: a command line is wanted: seqcmd /C COMMAND-LINE (see 'seqcmd --help')");
        return seq::usage_exit_code;
    }
    // --help and --version stand alone, as in every other program: a word
    // after one is refused, not silently dropped.
    const std::string_view first = argv[1];
    if (first == "--help" || first == "--version") {
        if (argc > 2) return seq::refuse_argument(argv[2], program);
        return *seq::answer_standard_option(first, program);
    }
    if (same_word(argv[1], seq::resident_switch)) {
        int in = -1, out = -1;
        if (argc != 4 || !parse_descriptor(argv[2], in))
            return seq::refuse_argument(argv[argc > 2 ? 2 : 1], program);
        if (!parse_descriptor(argv[3], out)) return seq::refuse_argument(argv[3], program);
        const auto viewer = viewer_in_process();
        const int status = serve_lines(in, out, viewer ? &*viewer : nullptr);
        if (status == seq::usage_exit_code)
            complain("seqcmd: /R wants the two descriptors of a tool's channel (see 'seqcmd --help')");
        return status;
    }
    if (!same_word(argv[1], "/C")) return seq::refuse_argument(argv[1], program);
    // Typed by hand from a Linux shell the line may come as several words.
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) line += ' ';
        line += argv[i];
    }
    return run_line(line, ProgramStart::in_place);
}
