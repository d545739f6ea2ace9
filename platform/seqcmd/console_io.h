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

// Asks `prompt` until the answer line starts with Y or N (either case).
// End of input counts as No.
bool ask_yes_no(std::string_view prompt);

}  // namespace seq::seqcmd
