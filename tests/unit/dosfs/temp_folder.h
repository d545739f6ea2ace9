// A fresh folder per test, with small helpers to make and read files in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace seq::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/dosfs-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // Restore write bits first so that nothing is left behind.
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored))
            ::chmod(entry.path().c_str(), 0700);
        std::filesystem::remove_all(dir_, ignored);
    }

    // Absolute host path of a name inside the folder.
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    void make_file(const std::string& name, const std::string& bytes) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
    }

    std::string contents(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool exists(const std::string& name) const {
        struct stat st;
        return ::lstat(at(name).c_str(), &st) == 0;
    }

    // Every name in the folder (dot files included).
    std::set<std::string> listing(const std::string& sub = "") const {
        std::set<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir_ / sub))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::filesystem::path dir_;
};

}  // namespace seq::test
