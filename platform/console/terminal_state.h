// The process-wide side of the terminal: its original mode, raw mode, and
// the signals that must reach the console.
//
// Signal handlers can only reach what is global, so the saved terminal mode
// and the pending-break flag live here, once per process; one console device
// uses them at a time.
//
// - SIGINT (Ctrl+C, standing in for Ctrl+Break) sets the pending-break flag
//   and interrupts a blocking read, so that a waiting answer line ends.
// - SIGTERM, SIGHUP and SIGQUIT put the terminal back and then end the
//   process by the same signal, so the caller still sees how it ended.
// - SIGTSTP puts the terminal back before the process stops; SIGCONT takes
//   raw mode again when it was in force.
// - SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and std::terminate (an uncaught
//   exception, a failed allocation) put the terminal back before the
//   process ends.
// - While a child program runs, the tool does not stop on SIGINT and
//   ignores SIGQUIT (the child, whose handlers start at their defaults, gets
//   them), but a SIGINT still sets the pending-break flag, so one Ctrl+C
//   ends the whole run once the child has ended.
#pragma once

namespace seq::terminal {

// Saves the terminal's mode (input_fd is the terminal) and installs the
// handlers; for pipes (interactive false) only SIGINT is caught.
void attach(int input_fd, int output_fd, bool interactive);
// Puts back the mode and the handlers found at attach() and resets the
// scroll region (the screen is left as it is).
void detach();

// Raw mode: no echo, no line buffering, keys byte by byte; Ctrl+C still
// raises SIGINT (so that Ctrl+Break works while the tool is busy), the quit
// and suspend keys are switched off, and output is left as it was.
void enter_raw_mode();
// The mode found at attach(); the scroll region stays.
void leave_raw_mode();

// Around a child program. SIGINT's handler notes the break either way;
// around a child waited for by calls that go on by themselves after a
// signal (`sigint_too` false) it stays as it is, and only SIGQUIT changes.
void ignore_interrupts(bool sigint_too = true);
void catch_interrupts(bool sigint_too = true);

bool break_pending();
bool take_break();

}  // namespace seq::terminal
