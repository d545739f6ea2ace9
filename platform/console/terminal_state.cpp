#include "platform/console/terminal_state.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace seq::terminal {

namespace {

// Resets the scroll region without moving the cursor (setting the region
// homes it, so the cursor is saved and restored around it).
constexpr char reset_scroll_region[] = "\0337\033[r\0338";

struct Saved {
    int input_fd = -1;
    int output_fd = -1;
    bool interactive = false;
    bool attached = false;
    bool have_mode = false;
    termios original{};
    termios raw{};
    struct sigaction old_int{}, old_quit{}, old_term{}, old_hup{}, old_tstp{}, old_cont{};
    struct sigaction old_abrt{}, old_segv{}, old_bus{}, old_fpe{}, old_ill{};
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

// Async-signal-safe: write() and tcsetattr() only.
void restore_terminal() {
    if (!needs_restore.exchange(false)) return;
    const char* p = reset_scroll_region;
    ssize_t left = sizeof reset_scroll_region - 1;
    while (left > 0) {
        const ssize_t n = ::write(saved.output_fd, p, static_cast<size_t>(left));
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.original);
}

extern "C" void on_interrupt(int) { break_flag.store(true); }

extern "C" void on_ignored(int) {}

// Ctrl+Z (or a stop sent from elsewhere): the terminal is put back before
// the process stops, and raw mode taken again when it goes on, since the
// shell that ran "fg" may have given the terminal its own mode meanwhile.
extern "C" void on_stop(int) {
    const int saved_errno = errno;
    const bool was_raw = raw_active.load();
    if (was_raw && saved.have_mode) ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.original);
    // The default action stops the process; SIGTSTP is blocked while its
    // handler runs, so it is let through for the raise to stop here.
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    struct sigaction again{};
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;
    if (raw_active.load() && saved.have_mode) ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.raw);
    errno = saved_errno;
}

extern "C" void on_terminate(int sig) {
    // SA_RESETHAND has put the default action back; SA_NODEFER lets the
    // raised signal through at once.
    restore_terminal();
    ::raise(sig);
}

// For handlers that put the terminal back and then end the process by the
// same signal: the default action comes back at once and the raised signal
// is not held.
constexpr int reset_and_raise = static_cast<int>(SA_RESETHAND | SA_NODEFER);

void install(int sig, void (*handler)(int), int flags, struct sigaction* old) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, old);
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
    // No SA_RESTART: Ctrl+C must end a read that waits for a key or a line.
    install(SIGINT, on_interrupt, 0, &saved.old_int);
    if (interactive) {
        // Without the original mode there is nothing safe to restore, so the
        // terminal is then left as it is.
        saved.have_mode = ::tcgetattr(input_fd, &saved.original) == 0;
        install(SIGQUIT, on_terminate, reset_and_raise, &saved.old_quit);
        install(SIGTERM, on_terminate, reset_and_raise, &saved.old_term);
        install(SIGHUP, on_terminate, reset_and_raise, &saved.old_hup);
        install(SIGTSTP, on_stop, SA_RESTART, &saved.old_tstp);
        install(SIGCONT, on_continue, SA_RESTART, &saved.old_cont);
        install(SIGABRT, on_terminate, reset_and_raise, &saved.old_abrt);
        install(SIGSEGV, on_terminate, reset_and_raise, &saved.old_segv);
        install(SIGBUS, on_terminate, reset_and_raise, &saved.old_bus);
        install(SIGFPE, on_terminate, reset_and_raise, &saved.old_fpe);
        install(SIGILL, on_terminate, reset_and_raise, &saved.old_ill);
        saved.old_terminate = std::set_terminate(restore_and_terminate);
        static bool exit_hook = false;
        if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;
    }
    saved.attached = true;
}

void detach() {
    if (!saved.attached) return;
    if (saved.interactive) restore_terminal();
    ::sigaction(SIGINT, &saved.old_int, nullptr);
    if (saved.interactive) {
        ::sigaction(SIGQUIT, &saved.old_quit, nullptr);
        ::sigaction(SIGTERM, &saved.old_term, nullptr);
        ::sigaction(SIGHUP, &saved.old_hup, nullptr);
        ::sigaction(SIGTSTP, &saved.old_tstp, nullptr);
        ::sigaction(SIGCONT, &saved.old_cont, nullptr);
        ::sigaction(SIGABRT, &saved.old_abrt, nullptr);
        ::sigaction(SIGSEGV, &saved.old_segv, nullptr);
        ::sigaction(SIGBUS, &saved.old_bus, nullptr);
        ::sigaction(SIGFPE, &saved.old_fpe, nullptr);
        ::sigaction(SIGILL, &saved.old_ill, nullptr);
        std::set_terminate(saved.old_terminate);
    }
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
    ::tcsetattr(saved.input_fd, TCSADRAIN, &raw);
    needs_restore.store(true);
    raw_active.store(true);
}

void leave_raw_mode() {
    raw_active.store(false);
    if (saved.interactive && saved.have_mode) ::tcsetattr(saved.input_fd, TCSADRAIN, &saved.original);
}

void ignore_interrupts() {
    // Handlers rather than SIG_IGN: an ignored signal would stay ignored in
    // the child across exec. SA_RESTART keeps the wait for the child going.
    // A Ctrl+Break is still noted, so the run stops once the child has
    // ended, whatever the child made of it.
    install(SIGINT, on_interrupt, SA_RESTART, nullptr);
    if (saved.interactive) install(SIGQUIT, on_ignored, SA_RESTART, nullptr);
}

void catch_interrupts() {
    install(SIGINT, on_interrupt, 0, nullptr);
    if (saved.interactive) install(SIGQUIT, on_terminate, reset_and_raise, nullptr);
}

bool break_pending() { return break_flag.load(); }
bool take_break() { return break_flag.exchange(false); }

}  // namespace seq::terminal
