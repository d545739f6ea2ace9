#include "platform/sys/signals.h"

#include <sys/signalfd.h>

#include "platform/sys/calls.h"

namespace seq::sys {

Result<void> ignore_signal(int signal) {
    struct sigaction action{};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    if (calls().sigaction(signal, &action, nullptr) != 0) return last_error();
    return {};
}

Result<void> default_signal(int signal) {
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (calls().sigaction(signal, &action, nullptr) != 0) return last_error();
    return {};
}

Result<void> block_signals(const sigset_t& signals) {
    if (const int error = calls().pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) return Error(error);
    return {};
}

Result<sigset_t> pending_signals() {
    sigset_t pending;
    if (calls().sigpending(&pending) != 0) return last_error();
    return pending;
}

Result<Fd> signal_fd(const sigset_t& signals) {
    const int fd = calls().signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return last_error();
    return Fd(fd);
}

}  // namespace seq::sys
