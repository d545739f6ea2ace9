// What a test says about a program it starts: which built program, with
// which arguments, in which folder, environment and terminal size; and how
// long a test waits for what it expects from it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace seq::test {

using namespace std::chrono_literals;

// How long a test waits for what it expects before it fails. Waits end as
// soon as the expected thing shows, so this only has to cover a machine
// slowed down by a parallel run under the sanitizers.
inline constexpr std::chrono::milliseconds default_deadline = 30s;

// The built program of that name (SEQ_BIN_DIR/name).
std::filesystem::path program(std::string_view name);

struct LaunchOptions {
    std::vector<std::string> args;                   // after argv[0]
    std::filesystem::path cwd;                       // current directory of the child
    std::map<std::string, std::string> env;          // set (added to or replacing the test's environment)
    std::vector<std::string> unset_env;              // removed from the environment
    std::vector<int> ignored_signals;                // SIG_IGN in the child, as a parent may leave them
    int rows = 25;
    int columns = 80;
};

}  // namespace seq::test
