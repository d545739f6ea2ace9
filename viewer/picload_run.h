// PICLOAD's work once its options are answered: the board opened, the
// picture shown, the board closed, and what the user is told.
//
// Exit codes: 255 when the board driver is not available (nothing else is
// done then), 1 after "Error Reading File", 0 otherwise. No board at the
// socket, a board that can be reached but is not the user's own (or
// root's), that says nothing within the transport's deadline, or that ends
// the connection before the picture is done, counts as no driver: the
// message, one line on standard error saying why, and 255. "Error Reading
// File" (a file missing, not a Targa file of a kind picload shows, or
// ending early, in which case what it held is on the board) also gets its
// line on standard error: the file's name and what was wrong.
#pragma once

#include <string>

#include "platform/board/link/board_transport.h"

namespace seq {

struct PicloadOutcome {
    int exit_code = 0;
    std::string message;  // the line for standard output; "" for none
    std::string reason;   // why, for standard error (after the message); "" for none
};

// argv as main has it: [1] the file, [2] and [3] the position, when given.
PicloadOutcome run_picload(BoardTransport& transport, int argc, char** argv);

}  // namespace seq
