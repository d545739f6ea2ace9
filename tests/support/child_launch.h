// What a test's child process needs, made ready before fork: after fork in
// a threaded test program only async-signal-safe calls are allowed, so the
// child does nothing but reset its signals, change directory and exec.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"

namespace seq::test {

class ChildLaunch {
public:
    // `extra_env` is applied before options.env, which can override it.
    ChildLaunch(const std::filesystem::path& program, const LaunchOptions& options,
                const std::vector<std::pair<std::string, std::string>>& extra_env = {});

    // In the child: exec the program. On failure the errno goes to
    // `report_fd` (a close-on-exec pipe the parent reads) and a message to
    // standard error, then exit 127.
    [[noreturn]] void exec_in_child(int report_fd) const;

    const std::string& program_path() const { return path_; }

private:
    std::string path_;
    std::string cwd_;
    std::string failure_message_;
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
    std::vector<int> ignored_signals_;
};

// In the parent, after fork: waits until the child has exec'd or failed.
// Returns 0 on a successful exec, else the child's errno. Closes the fd.
int read_exec_report(int report_fd);

// "cannot run <program>: <reason>"
std::string exec_failure_text(const std::string& program, int error);

}  // namespace seq::test
