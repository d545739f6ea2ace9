#include "tests/support/child_launch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace seq::test {
namespace {

// A bare name is looked up on PATH here, in the parent, so that the child
// only has to call execve.
std::string resolve(const std::filesystem::path& program) {
    std::string name = program.string();
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return name;
}

bool named(const std::string& entry, const std::string& key) {
    return entry.size() > key.size() && entry.compare(0, key.size(), key) == 0 &&
           entry[key.size()] == '=';
}

void set_var(std::vector<std::string>& env, const std::string& key, const std::string& value) {
    std::erase_if(env, [&](const std::string& e) { return named(e, key); });
    env.push_back(key + "=" + value);
}

}  // namespace

ChildLaunch::ChildLaunch(const std::filesystem::path& program, const LaunchOptions& options,
                         const std::vector<std::pair<std::string, std::string>>& extra_env)
    : path_(resolve(program)), cwd_(options.cwd.string()), ignored_signals_(options.ignored_signals) {
    args_.push_back(program.string());
    args_.insert(args_.end(), options.args.begin(), options.args.end());
    for (char** e = environ; e && *e; ++e) env_.emplace_back(*e);
    for (const auto& [key, value] : extra_env) set_var(env_, key, value);
    for (const std::string& key : options.unset_env)
        std::erase_if(env_, [&](const std::string& e) { return named(e, key); });
    for (const auto& [key, value] : options.env) set_var(env_, key, value);
    // The suites of the command tools run twice: once with our own seqcmd
    // resident for the run (no COMSPEC), once with SEQ_TEST_OTHER_INTERPRETER
    // naming a copy of it, another file, which the tools start per line.
    // A test that names an interpreter of its own keeps it.
    if (const char* other = std::getenv("SEQ_TEST_OTHER_INTERPRETER"); other && *other)
        if (std::none_of(env_.begin(), env_.end(), [](const std::string& e) { return named(e, "COMSPEC"); }))
            env_.push_back(std::string("COMSPEC=") + other);

    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
    failure_message_ = "cannot run " + path_ + "\n";
}

void ChildLaunch::exec_in_child(int report_fd) const {
    // The test program's signal mask and ignored signals must not leak into
    // the program under test.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    for (int sig : ignored_signals_) signal(sig, SIG_IGN);
    if (cwd_.empty() || chdir(cwd_.c_str()) == 0) execve(path_.c_str(), argv_.data(), envp_.data());
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    ignored = write(STDERR_FILENO, failure_message_.data(), failure_message_.size());
    (void)ignored;
    _exit(127);
}

int read_exec_report(int report_fd) {
    int error = 0;
    ssize_t got;
    do {
        got = read(report_fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report_fd);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

std::string exec_failure_text(const std::string& program, int error) {
    return "cannot run " + program + ": " + std::strerror(error);
}

}  // namespace seq::test
