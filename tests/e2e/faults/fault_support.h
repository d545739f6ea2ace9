// What the fault tests need around the programs: small file systems of
// their own (tmpfs, mounted when the tests run as root), programs started
// in the background so that a signal can reach them mid-loop, and folder
// checks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"

namespace seq::test {

using namespace std::chrono_literals;

// A tmpfs of `size` (mount option, e.g. "32k") on a folder; unmounted at
// destruction. mounted() is false where the test may not mount (not root,
// or no mount rights in this sandbox): skip then.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& at, const std::string& size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    // Makes it read-only (a remount); false when that fails.
    bool make_read_only();
    // Fills it until a write of `keep_free` more bytes would fail.
    void fill_leaving(std::size_t keep_free);

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_not_;
};

// A program started in its own process group, answers on standard input
// (then end of input), output to a file.
class BackgroundRun {
public:
    BackgroundRun(const std::filesystem::path& program, const LaunchOptions& options, const std::string& input);
    ~BackgroundRun();  // kills the group if it still runs
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // To the whole process group: the program and the interpreter it runs.
    void signal_group(int signal);
    // True once the program has ended; then exit_code() (128 + signal).
    bool wait_for_exit(std::chrono::milliseconds deadline = 60s);
    int exit_code() const { return exit_code_; }
    pid_t pid() const { return pid_; }
    std::string output() const;

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
    std::filesystem::path output_;
};

// The program of that name in the tests' own folder (tests-bin).
std::filesystem::path test_program(std::string_view name);

// Polls `done` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s);

// Names of the folder's entries, dot files included, sorted.
std::vector<std::string> all_entries(const std::filesystem::path& dir);

}  // namespace seq::test
