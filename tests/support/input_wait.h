// Whether a program on a pseudo-terminal is waiting for a key: some process
// of the terminal's foreground group sleeps in a read or a poll. A program
// that throws away keys typed ahead (before its closing prompt) can only be
// given a key once it waits for one.
#pragma once

namespace seq::test {

bool foreground_waits_for_input(int master_fd);

}  // namespace seq::test
