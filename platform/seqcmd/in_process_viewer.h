// PICLOAD run inside the resident interpreter: our own viewer's code, in
// seqcmd's process, instead of a start of the picload program per frame.
#pragma once

#include <optional>

#include "platform/seqcmd/commands.h"

namespace seq::seqcmd {

// The picload beside seqcmd, to be run in process where a PICLOAD line
// finds that very file; nothing when there is none. Lines a start of it
// would answer without the board (--help, --version) are left to a start.
std::optional<InProcessProgram> viewer_in_process();

}  // namespace seq::seqcmd
