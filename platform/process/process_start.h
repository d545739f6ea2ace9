// Starting a program and waiting for it: posix_spawn with the caller's
// environment.
#pragma once

#include <string>
#include <vector>

namespace seq {

struct SpawnResult {
    enum class Outcome {
        ran,            // the program ran to its end; exit_code holds its result
        no_memory,      // ENOMEM or EAGAIN: too little memory or no process slot
        cannot_start,   // no such program, not executable, any other refusal
        end_unknown,    // it was started, but the wait for its end failed
    } outcome = Outcome::cannot_start;
    int exit_code = 0;  // 128 + signal number when it was ended by a signal
};

// argv[0] is the path started. envp: the environment handed on (the
// caller's own when null).
SpawnResult spawn_and_wait(const std::vector<std::string>& argv, char* const* envp = nullptr);

// A program that waits for its children must see how they end: with
// SIGCHLD ignored (a setting inherited from a parent that ignores it) the
// kernel reaps them unasked and every wait fails. Called once at start,
// before any child is started.
void take_default_child_signal();

// True when `path` names a regular file the caller may execute.
bool can_start(const std::string& path);

// Runs argv[0] in place of the calling process (exec), with its
// environment and signal settings. Returns only when that fails.
SpawnResult::Outcome replace_process(const std::vector<std::string>& argv);

// The directory of the running program's own executable ("" when unknown).
std::string own_executable_directory();

}  // namespace seq
