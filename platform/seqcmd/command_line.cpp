/*
 * Splits a line and picks its command: COPY and REN get the words after the first, any other line
 * goes whole to program_command.
 */
#include "platform/seqcmd/command_line.h"

#include "platform/seqcmd/command_words.h"

namespace seq::seqcmd {

int run_line(const std::string& line, ProgramStart start, const InProcessProgram* in_process, ProcessorPin* pin) {
    const Words words = split_words(line);
    // A blank line succeeds without doing anything.
    if (words.empty()) return 0;
    const Words args(words.begin() + 1, words.end());
    if (same_word(words.front(), "COPY")) return copy_command(args);
    if (same_word(words.front(), "REN") || same_word(words.front(), "RENAME"))
        return rename_command(args);
    return program_command(words, start, in_process, pin);
}

}  // namespace seq::seqcmd
