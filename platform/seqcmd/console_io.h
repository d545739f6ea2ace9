// What the interpreter prints and asks: plain unbuffered writes, no
// iostreams, so that a run costs as little start-up as possible.
#pragma once

#include <string_view>

#include "platform/dosfs/dos_error.h"

namespace seq::seqcmd {

// One line on standard output; complaints go to standard error.
void say(std::string_view line);
void complain(std::string_view line);
void complain(std::string_view message, std::string_view name);  // "MESSAGE - NAME"

// The interpreter's own words for a failure of the file services.
std::string_view error_text(DosError error);

// True when standard input and output are both a terminal.
bool on_terminal();

// The answers to "Overwrite NAME (Yes/No/All/Keep all)?": All and Keep all
// are Yes and No for this copy and for every later one of the same run.
enum class OverwriteAnswer { yes, no, all, keep_all };

// Asks `prompt` until the answer line starts with Y, N, A or K (either case,
// after any blanks). End of input counts as No.
OverwriteAnswer ask_overwrite(std::string_view prompt);

}  // namespace seq::seqcmd
