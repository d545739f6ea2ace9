/*
 * Reads and sets a terminal's mode, drops its unread input and reads its size, returning errno on
 * failure.
 */
#include "platform/sys/terminal.h"

#include "platform/sys/calls.h"

namespace seq::sys {

Result<termios> terminal_mode(int fd) {
    termios mode{};
    if (calls().tcgetattr(fd, &mode) != 0) return last_error("tcgetattr");
    return mode;
}

Result<void> set_terminal_mode(int fd, const termios& mode) {
    // Interrupted while it waits for the output to drain: set it again.
    for (;;) {
        // Success means that at least one of the requested changes was made; a caller that needs
        // them all has to read the mode back.
        if (calls().tcsetattr(fd, TCSADRAIN, &mode) == 0) return {};
        if (errno != EINTR) return last_error("tcsetattr");
    }
}

Result<void> discard_typed_input(int fd) {
    if (calls().tcflush(fd, TCIFLUSH) != 0) return last_error("tcflush");
    return {};
}

Result<winsize> window_size(int fd) {
    winsize size{};
    if (calls().ioctl(fd, TIOCGWINSZ, &size) != 0) return last_error("ioctl");
    return size;
}

}  // namespace seq::sys
