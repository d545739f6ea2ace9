// Which processors a process may run on, and the one it runs on now, each
// wrapped once.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include "platform/sys/result.h"

namespace seq::sys {

// The processors the process `pid` (0: this one) may run on.
Result<cpu_set_t> allowed_processors(pid_t pid = 0);

// From now on the process `pid` (0: this one) runs only on `processors`.
Result<void> allow_processors(const cpu_set_t& processors, pid_t pid = 0);

// The processor the caller is running on at this moment.
Result<int> current_processor();

}  // namespace seq::sys
