#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace seq::test {

namespace fs = std::filesystem;

namespace {

fs::path temporary_folder() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(temporary_folder()) {}

TempDir::TempDir(const fs::path& parent) {
    std::string pattern = (parent / "seqtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return;
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // A test may have taken away write or search permission (a read-only
    // file, a locked folder): give it back on every folder first, so that
    // nothing is left behind. Links are not followed: what they point to
    // is not the test's.
    chmod(path_.c_str(), 0700);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << path_ << ": " << ec.message();
}

}  // namespace seq::test
