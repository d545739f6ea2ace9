// Test support: run a built program on pipes, its answers given all at once
// and its output captured, for the runs that have no terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/launch_options.h"

namespace seq::test {

struct PipedRun {
    std::string output;  // standard output and standard error together
    int exit_code = -1;
};
// Runs the program with `input` on standard input (then end of input) and
// its output captured; at most `deadline`, then it is killed.
PipedRun run_piped(const std::filesystem::path& program, const LaunchOptions& options,
                   std::string_view input, std::chrono::milliseconds deadline = default_deadline);

}  // namespace seq::test
