// Waiting for a child and replacing the process, each wrapped once.
// Starting a child is posix_spawn's, which reports its error as a value of
// its own.
#pragma once

#include <sys/types.h>

#include "platform/sys/result.h"

namespace seq::sys {

// The child's wait status once it has ended; interruptions by the caller's
// own signal handlers are waited through.
Result<int> wait_for_child(pid_t child);

// This process's real and effective user ids (they cannot fail).
uid_t user_id();
uid_t effective_user_id();

// Runs `path` in place of this process; returns only when that fails.
Error replace_with(const char* path, char* const argv[], char* const envp[]);

}  // namespace seq::sys
