// Terminal calls, each wrapped once: the mode of a terminal, its size, and
// the input typed ahead.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include "platform/sys/result.h"

namespace seq::sys {

// The terminal's mode (tcgetattr); ENOTTY for anything but a terminal.
Result<termios> terminal_mode(int fd);
// Sets the mode once the output written so far has gone out (TCSADRAIN),
// so that nothing already written is shown under the new mode.
Result<void> set_terminal_mode(int fd, const termios& mode);
// Drops what was typed and not yet read (tcflush TCIFLUSH).
Result<void> discard_typed_input(int fd);
// The terminal's rows and columns (TIOCGWINSZ).
Result<winsize> window_size(int fd);

}  // namespace seq::sys
