// A fresh folder per test, with small helpers to make and read files in it
// by their names inside it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no temporary folder"; }

    // Absolute host path of a name inside the folder.
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    void make_file(const std::string& name, const std::string& bytes) const {
        write_file(dir_ / name, bytes);
    }

    std::string contents(const std::string& name) const { return read_file(dir_ / name); }

    // Whether the name is taken, by a dangling link too.
    bool exists(const std::string& name) const {
        struct stat st;
        return ::lstat(at(name).c_str(), &st) == 0;
    }

    // Every name in the folder (dot files included).
    std::set<std::string> listing(const std::string& sub = "") const {
        const std::vector<std::string> names = list_dir(dir_ / sub);
        return {names.begin(), names.end()};
    }

private:
    // Removed at the end of the test with write bits given back first, so
    // that a file or folder a test locked is not left behind.
    TempDir temp_;

protected:
    const std::filesystem::path& dir_ = temp_.path();
};

}  // namespace seq::test
