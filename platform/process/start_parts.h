// What every start of a program in this library shares: how a refusal is
// told, the signals a child gets at their defaults, and how its end reads.
#pragma once

#include <signal.h>

#include <string>

#include "platform/process/process_start.h"
#include "platform/sys/result.h"

namespace seq::detail {

// ENOMEM or EAGAIN is too little memory; any other error a refusal.
SpawnResult::Outcome outcome_of_start_error(int error);

// 0 when `path` is a regular file the caller may execute, else the error.
int check_startable(const std::string& path);

// The caller may ignore SIGINT and SIGQUIT while the child runs, as a
// shell's system() does; the child must get them with their default
// actions and with no signal blocked.
sigset_t child_default_signals();

// A child's end as the wait for it saw it: a failed wait (SIGCHLD ignored
// after all, so the child was reaped unseen) tells nothing of how it
// ended, least of all that it worked.
SpawnResult result_of_wait(const sys::Result<int>& waited);

}  // namespace seq::detail
