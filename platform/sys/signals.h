// Signal dispositions and masks, and signals read from a descriptor, each
// wrapped once.
#pragma once

#include <signal.h>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::sys {

// The signal is ignored from now on (SIGPIPE: a peer that has gone shows
// as EPIPE instead).
Result<void> ignore_signal(int signal);

// The signal gets its default action from now on, whatever the process
// inherited.
Result<void> default_signal(int signal);

// Puts `action` in place for `signal`; the action it replaces.
Result<struct sigaction> set_signal_action(int signal, const struct sigaction& action);

// Blocks `signals` in the calling thread and in the threads it starts
// later; the mask it had before, for set_signal_mask to put back.
Result<sigset_t> block_signals(const sigset_t& signals);
// Makes `mask` the calling thread's signal mask. A signal held by the
// old mask that `mask` lets through is delivered before this returns.
Result<void> set_signal_mask(const sigset_t& mask);

// The signals waiting to be delivered to the calling thread (held by its
// mask).
Result<sigset_t> pending_signals();

// A descriptor that becomes readable when one of `signals` (blocked by the
// caller) is pending, non-blocking and close-on-exec.
Result<Fd> signal_fd(const sigset_t& signals);

}  // namespace seq::sys
