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

// Blocks `signals` in the calling thread and in the threads it starts
// later.
Result<void> block_signals(const sigset_t& signals);

// The signals waiting to be delivered to the calling thread (held by its
// mask).
Result<sigset_t> pending_signals();

// A descriptor that becomes readable when one of `signals` (blocked by the
// caller) is pending, non-blocking and close-on-exec.
Result<Fd> signal_fd(const sigset_t& signals);

}  // namespace seq::sys
