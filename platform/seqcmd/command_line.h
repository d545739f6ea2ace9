// One command line carried out: the command word decides which of the
// three commands runs it.
#pragma once

#include <string>

#include "platform/seqcmd/commands.h"

namespace seq::seqcmd {

// The line's exit status, as seqcmd /C LINE ends with it. A program is
// started in seqcmd's place (`in_place`) or, for a resident seqcmd that
// must live on for the next line, as its child (`as_child`).
// `in_process`: a program run in the interpreter's own process (only
// `as_child`); `pin` as program_command takes it.
int run_line(const std::string& line, ProgramStart start, const InProcessProgram* in_process = nullptr,
             ProcessorPin* pin = nullptr);

}  // namespace seq::seqcmd
