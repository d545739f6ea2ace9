// A fresh temporary folder for one test, removed with everything in it at
// destruction, whatever permissions the test took away inside it.
#pragma once

#include <filesystem>
#include <string_view>

namespace seq::test {

class TempDir {
public:
    TempDir();  // the path stays empty, and the test fails, when none can be made
    // In `parent` rather than TMPDIR (or /tmp).
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace seq::test
