#include "platform/sys/processes.h"

#include "platform/sys/calls.h"

namespace seq::sys {

Result<int> wait_for_child(pid_t child) {
    int status = 0;
    while (calls().waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return last_error("waitpid");
    return status;
}

uid_t user_id() { return calls().getuid(); }
uid_t effective_user_id() { return calls().geteuid(); }
pid_t process_id() { return calls().getpid(); }

Error replace_with(const char* path, char* const argv[], char* const envp[]) {
    calls().execve(path, argv, envp);
    return last_error("execve");
}

}  // namespace seq::sys
