#include "platform/console/terminal_state.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>

#include "platform/sys/signals.h"
#include "platform/sys/terminal.h"

namespace seq::terminal {

namespace {

// Resets the scroll region without moving the cursor (setting the region
// homes it, so the cursor is saved and restored around it).
constexpr char reset_scroll_region[] = "\0337\033[r\0338";

extern "C" void on_interrupt(int);
extern "C" void on_ignored(int);
extern "C" void on_stop(int);
extern "C" void on_continue(int);
extern "C" void on_terminate(int);

// For handlers that put the terminal back and then end the process by the
// same signal: the default action comes back at once and the raised signal
// is not held.
constexpr int reset_and_raise = static_cast<int>(SA_RESETHAND | SA_NODEFER);

// The signals the console catches, each with its handler and flags. SIGINT
// is caught for pipes too (no SA_RESTART: Ctrl+C must end a read that
// waits for a key or a line); the others only on a terminal, where there
// is a mode to put back.
struct Caught {
    int signal;
    void (*handler)(int);
    int flags;
    bool on_pipes_too;
};
constexpr Caught caught[] = {
    {SIGINT, on_interrupt, 0, true},
    {SIGQUIT, on_terminate, reset_and_raise, false},
    {SIGTERM, on_terminate, reset_and_raise, false},
    {SIGHUP, on_terminate, reset_and_raise, false},
    {SIGTSTP, on_stop, SA_RESTART, false},
    {SIGCONT, on_continue, SA_RESTART, false},
    {SIGABRT, on_terminate, reset_and_raise, false},
    {SIGSEGV, on_terminate, reset_and_raise, false},
    {SIGBUS, on_terminate, reset_and_raise, false},
    {SIGFPE, on_terminate, reset_and_raise, false},
    {SIGILL, on_terminate, reset_and_raise, false},
};
constexpr std::size_t caught_count = std::size(caught);

struct Saved {
    int input_fd = -1;
    int output_fd = -1;
    bool interactive = false;
    bool attached = false;
    bool have_mode = false;
    termios original{};
    termios raw{};
    // The actions found at attach(), one for each of `caught`; nothing
    // where none was put in place.
    struct sigaction old_actions[caught_count]{};
    bool replaced[caught_count]{};
    std::terminate_handler old_terminate = nullptr;
};

Saved saved;
std::atomic<bool> break_flag{false};
// Set from the first raw mode until the terminal is put back for good (the
// scroll region stays set while a child runs); read by the handlers, so it
// is lock-free.
std::atomic<bool> needs_restore{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Raw mode is in force (not while a child runs): what SIGCONT takes back.
std::atomic<bool> raw_active{false};

// Called from signal handlers, so async-signal-safe: write() and
// tcsetattr() only, raw, since the call table (a test's, perhaps) is no
// place for a handler to go.
void restore_terminal() {
    if (!needs_restore.exchange(false)) return;
    const char* p = reset_scroll_region;
    ssize_t left = sizeof reset_scroll_region - 1;
    while (left > 0) {
        const ssize_t n = ::write(saved.output_fd, p, static_cast<size_t>(left));  // raw: in a signal handler
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.original);  // raw: in a signal handler
}

extern "C" void on_interrupt(int) { break_flag.store(true); }

extern "C" void on_ignored(int) {}

// Ctrl+Z (or a stop sent from elsewhere): the terminal is put back before
// the process stops, and raw mode taken again when it goes on, since the
// shell that ran "fg" may have given the terminal its own mode meanwhile.
// Every call here is raw: it runs in a signal handler.
extern "C" void on_stop(int) {
    const int saved_errno = errno;  // raw: in a signal handler
    const bool was_raw = raw_active.load();
    if (was_raw && saved.have_mode)
        ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.original);  // raw: in a signal handler
    // The default action stops the process; SIGTSTP is blocked while its
    // handler runs, so it is let through for the raise to stop here.
    ::signal(SIGTSTP, SIG_DFL);  // raw: in a signal handler
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // raw: in a signal handler
    ::raise(SIGTSTP);  // stops here until SIGCONT; raw: in a signal handler
    struct sigaction again{};
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);  // raw: in a signal handler
    errno = saved_errno;                    // raw: in a signal handler
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;  // raw: in a signal handler
    if (raw_active.load() && saved.have_mode)
        ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.raw);  // raw: in a signal handler
    errno = saved_errno;                                     // raw: in a signal handler
}

extern "C" void on_terminate(int sig) {
    // SA_RESETHAND has put the default action back; SA_NODEFER lets the
    // raised signal through at once.
    restore_terminal();
    ::raise(sig);  // raw: in a signal handler
}

// A handler for `sig`; the action it replaced when asked for.
std::optional<struct sigaction> install(int sig, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    auto old = sys::set_signal_action(sig, action);
    if (!old) return std::nullopt;
    return *old;
}

void restore_at_exit() { restore_terminal(); }

// An uncaught exception, a failed allocation or an abort must not leave the
// terminal raw either.
[[noreturn]] void restore_and_terminate() {
    restore_terminal();
    std::abort();
}

}  // namespace

void attach(int input_fd, int output_fd, bool interactive) {
    saved.input_fd = input_fd;
    saved.output_fd = output_fd;
    saved.interactive = interactive;
    break_flag.store(false);
    if (interactive) {
        // Without the original mode there is nothing safe to restore, so the
        // terminal is then left as it is.
        const auto mode = sys::terminal_mode(input_fd);
        saved.have_mode = mode.ok();
        if (mode) saved.original = *mode;
    }
    for (std::size_t i = 0; i < caught_count; ++i) {
        saved.replaced[i] = false;
        if (!interactive && !caught[i].on_pipes_too) continue;
        if (auto old = install(caught[i].signal, caught[i].handler, caught[i].flags)) {
            saved.old_actions[i] = *old;
            saved.replaced[i] = true;
        }
    }
    if (interactive) {
        saved.old_terminate = std::set_terminate(restore_and_terminate);
        static bool exit_hook = false;
        if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;
    }
    saved.attached = true;
}

void detach() {
    if (!saved.attached) return;
    if (saved.interactive) restore_terminal();
    for (std::size_t i = 0; i < caught_count; ++i)
        if (saved.replaced[i]) (void)sys::set_signal_action(caught[i].signal, saved.old_actions[i]);
    if (saved.interactive) std::set_terminate(saved.old_terminate);
    saved.attached = false;
}

void enter_raw_mode() {
    if (!saved.interactive || !saved.have_mode) return;
    termios raw = saved.original;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // ISIG stays: Ctrl+C raises SIGINT even while no key is read. NOFLSH keeps
    // the output already written when it does.
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.raw = raw;
    // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept.
    (void)sys::set_terminal_mode(saved.input_fd, raw);
    needs_restore.store(true);
    raw_active.store(true);
}

void leave_raw_mode() {
    raw_active.store(false);
    if (saved.interactive && saved.have_mode) (void)sys::set_terminal_mode(saved.input_fd, saved.original);
}

void ignore_interrupts(bool sigint_too) {
    // Handlers rather than SIG_IGN: an ignored signal would stay ignored in
    // the child across exec. SA_RESTART keeps the wait for the child going.
    // A Ctrl+Break is still noted, so the run stops once the child has
    // ended, whatever the child made of it.
    if (sigint_too) (void)install(SIGINT, on_interrupt, SA_RESTART);
    if (saved.interactive) (void)install(SIGQUIT, on_ignored, SA_RESTART);
}

void catch_interrupts(bool sigint_too) {
    if (sigint_too) (void)install(SIGINT, on_interrupt, 0);
    if (saved.interactive) (void)install(SIGQUIT, on_terminate, reset_and_raise);
}

bool break_pending() { return break_flag.load(); }
bool take_break() { return break_flag.exchange(false); }

}  // namespace seq::terminal
