// Starting a child, waiting for it and replacing the process, each
// wrapped once.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "platform/sys/result.h"

namespace seq::sys {

// Starts `path` as a child (posix_spawn) with `argv` and `envp`, the
// signals in `defaults` at their default actions and none blocked, as a
// shell starts a command whatever the caller itself ignores or holds. The
// child's id; the error of the start (posix_spawn gives it as its result).
Result<pid_t> spawn_child(const char* path, char* const argv[], char* const envp[], const sigset_t& defaults);

// The child's wait status once it has ended; interruptions by the caller's
// own signal handlers are waited through.
Result<int> wait_for_child(pid_t child);

// This process's real and effective user ids and its id (they cannot
// fail).
uid_t user_id();
uid_t effective_user_id();
pid_t process_id();

// Runs `path` in place of this process; returns only when that fails.
Error replace_with(const char* path, char* const argv[], char* const envp[]);

}  // namespace seq::sys
