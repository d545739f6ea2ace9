/*
 * Reads and sets the processors a thread may run on, and tells the current one; a pid of 0 means
 * the calling thread.
 */
#include "platform/sys/processors.h"

#include "platform/sys/calls.h"

namespace seq::sys {

Result<cpu_set_t> allowed_processors(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The set has room for processors 0 to 1023; a kernel with a wider mask answers EINVAL.
    if (calls().sched_getaffinity(pid, sizeof set, &set) != 0) return last_error("sched_getaffinity");
    return set;
}

Result<void> allow_processors(const cpu_set_t& processors, pid_t pid) {
    if (calls().sched_setaffinity(pid, sizeof processors, &processors) != 0) return last_error("sched_setaffinity");
    return {};
}

Result<int> current_processor() {
    const int processor = calls().sched_getcpu();
    if (processor < 0) return last_error("sched_getcpu");
    return processor;
}

}  // namespace seq::sys
