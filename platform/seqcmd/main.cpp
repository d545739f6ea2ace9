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
// Interrupted (Ctrl+C, also at the "Overwrite ...?" question, or SIGTERM,
// SIGHUP), seqcmd ends by that signal, after a copy in progress has been
// given up: the target whole or as it was, no temporary file left.
#include <string>

#include "platform/seqcmd/command_words.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"

namespace {

using namespace seq::seqcmd;

int run_line(const std::string& line) {
    const Words words = split_words(line);
    if (words.empty()) return 0;
    const Words args(words.begin() + 1, words.end());
    if (same_word(words.front(), "COPY")) return copy_command(args);
    if (same_word(words.front(), "REN") || same_word(words.front(), "RENAME"))
        return rename_command(args);
    return program_command(words);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !same_word(argv[1], "/C")) {
        complain("Usage: seqcmd /C COMMAND-LINE  (COPY SRC DST, REN OLD NEW, or a program)");
        return 1;
    }
    // Typed by hand from a Linux shell the line may come as several words.
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) line += ' ';
        line += argv[i];
    }
    return run_line(line);
}
