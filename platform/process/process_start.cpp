/*
 * Starts a program either as a child that is waited for or in place of the calling process. Both
 * ways refuse an empty argv or path, check argv[0] before anything is started, build a
 * null-terminated pointer array and turn an error number into an Outcome. The functions in detail
 * are the steps that the resident program's start shares with these two.
 */
#include "platform/process/process_start.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/start_parts.h"
#include "platform/sys/files.h"
#include "platform/sys/processes.h"
#include "platform/sys/signals.h"

extern char** environ;

namespace seq {

namespace detail {

// Meant for a real error only: 0 would come out as cannot_start, so callers test for it first.
SpawnResult::Outcome outcome_of_start_error(int error) {
    return error == ENOMEM || error == EAGAIN ? SpawnResult::Outcome::no_memory
                                              : SpawnResult::Outcome::cannot_start;
}

// posix_spawn reports a failed exec itself, but a name that is not a regular
// executable file is refused here first, so that no child ever runs just to
// report 127.
int check_startable(const std::string& path) {
    const auto st = sys::stat(path);
    if (!st) return st.error().code();
    // A directory can have its execute bits set as well, so the X_OK test below would not refuse
    // it.
    if (!S_ISREG(st->st_mode)) return EACCES;
    if (const auto can = sys::access(path, X_OK); !can) return can.error().code();
    return 0;
}

sigset_t child_default_signals() {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    return defaults;
}

SpawnResult result_of_wait(const sys::Result<int>& waited) {
    SpawnResult result;
    if (!waited) {
        result.outcome = SpawnResult::Outcome::end_unknown;
        return result;
    }
    result.outcome = SpawnResult::Outcome::ran;
    const int status = *waited;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return result;
}

}  // namespace detail

namespace {

using detail::check_startable;
using detail::outcome_of_start_error;

// The pointers lead into the strings of argv, which must outlive them unchanged.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void take_default_child_signal() { (void)sys::default_signal(SIGCHLD); }

bool can_start(const std::string& path) { return check_startable(path) == 0; }

SpawnResult spawn_and_wait(const std::vector<std::string>& argv, char* const* envp) {
    SpawnResult result;
    // The outcome is still its default, cannot_start.
    if (argv.empty() || argv.front().empty()) return result;
    if (const int error = check_startable(argv.front()); error != 0) {
        result.outcome = outcome_of_start_error(error);
        return result;
    }

    std::vector<char*> args = argv_pointers(argv);
    const auto child =
        sys::spawn_child(args[0], args.data(), envp ? envp : environ, detail::child_default_signals());
    if (!child) {
        result.outcome = outcome_of_start_error(child.error().code());
        return result;
    }
    // Blocks until the child has ended.
    return detail::result_of_wait(sys::wait_for_child(*child));
}

SpawnResult::Outcome replace_process(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return SpawnResult::Outcome::cannot_start;
    if (const int error = check_startable(argv.front()); error != 0)
        return outcome_of_start_error(error);
    std::vector<char*> args = argv_pointers(argv);
    // A successful exec never returns, so what comes back here is always an error.
    return outcome_of_start_error(sys::replace_with(args[0], args.data(), environ).code());
}

}  // namespace seq
