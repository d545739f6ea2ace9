/*
 * Sets signal dispositions and the calling thread's mask, and makes signals readable from a
 * descriptor. Mask changes go through change_mask, which hands back the mask it replaced;
 * block_signals passes that on so that set_signal_mask can restore it later.
 */
#include "platform/sys/signals.h"

#include <sys/signalfd.h>

#include "platform/sys/calls.h"

namespace seq::sys {

namespace {

Result<void> set_handler(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (calls().sigaction(signal, &action, nullptr) != 0) return last_error("sigaction");
    return {};
}

// pthread calls give the error number as their result.
Result<sigset_t> change_mask(int how, const sigset_t& signals) {
    sigset_t old;
    // errno is not set here, so last_error would report a stale code.
    if (const int error = calls().pthread_sigmask(how, &signals, &old); error != 0)
        return Error(error, "pthread_sigmask");
    return old;
}

}  // namespace

Result<void> ignore_signal(int signal) { return set_handler(signal, SIG_IGN); }

Result<void> default_signal(int signal) { return set_handler(signal, SIG_DFL); }

Result<struct sigaction> set_signal_action(int signal, const struct sigaction& action) {
    struct sigaction old{};
    if (calls().sigaction(signal, &action, &old) != 0) return last_error("sigaction");
    return old;
}

Result<sigset_t> block_signals(const sigset_t& signals) { return change_mask(SIG_BLOCK, signals); }

Result<void> set_signal_mask(const sigset_t& mask) {
    // SIG_SETMASK replaces the whole mask rather than adding to it, so a signal missing from mask
    // becomes unblocked.
    if (auto changed = change_mask(SIG_SETMASK, mask); !changed) return changed.error();
    return {};
}

Result<sigset_t> pending_signals() {
    sigset_t pending;
    if (calls().sigpending(&pending) != 0) return last_error("sigpending");
    return pending;
}

Result<Fd> signal_fd(const sigset_t& signals) {
    // The -1 asks for a new descriptor instead of changing the signals of an existing one.
    const int fd = calls().signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return last_error("signalfd");
    return Fd(fd);
}

}  // namespace seq::sys
