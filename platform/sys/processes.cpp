/*
 * Wraps the starting, waiting and replacing of processes over the call table. A child's signal
 * state is prepared in an attributes object that lives until posix_spawn has returned, and the
 * child's id then goes to the wait.
 */
#include "platform/sys/processes.h"

#include <spawn.h>

#include "platform/sys/calls.h"

namespace seq::sys {

namespace {

// The attributes of a child's start: which signals it gets at their
// defaults, and an empty mask.
class SpawnAttributes {
public:
    explicit SpawnAttributes(const sigset_t& defaults) {
        ok_ = ::posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        // The two setters below only store their values; posix_spawn applies them because the
        // flags name both.
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attr_, &defaults);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return ok_ ? &attr_ : nullptr; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

}  // namespace

Result<pid_t> spawn_child(const char* path, char* const argv[], char* const envp[], const sigset_t& defaults) {
    const SpawnAttributes attributes(defaults);
    pid_t child = -1;
    // The error number is the result itself and errno is not used. No file actions are given, so
    // the child inherits each descriptor not marked close-on-exec.
    if (const int error = calls().posix_spawn(&child, path, nullptr, attributes.get(), argv, envp); error != 0)
        return Error(error, "posix_spawn");
    return child;
}

// The status is returned undecoded, for WIFEXITED and its kin: an exit with code 3 arrives as 3 *
// 256 = 768.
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
