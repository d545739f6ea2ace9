// Runs the built seqcmd on one command line in a temporary folder of its own.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {

class SeqcmdTest : public ::testing::Test {
protected:
    // COPYCMD from the environment the tests run in must not decide a case.
    LaunchOptions options(std::map<std::string, std::string> env = {}) const {
        LaunchOptions o;
        o.cwd = dir.path();
        o.env = std::move(env);
        if (!o.env.count("COPYCMD")) o.unset_env.push_back("COPYCMD");
        return o;
    }

    PipedRun run(const std::string& line, std::map<std::string, std::string> env = {}) {
        LaunchOptions o = options(std::move(env));
        o.args = {"/C", line};
        return run_piped(program("seqcmd"), o, "");
    }

    void put(std::string_view name, std::string_view bytes) const { write_file(dir / name, bytes); }
    std::string get(std::string_view name) const { return read_file(dir / name); }
    std::vector<std::string> files() const { return list_dir(dir.path()); }

    TempDir dir;
};

// Names as list_dir gives them: sorted.
inline std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace seq::test
