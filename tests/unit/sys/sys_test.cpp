// The wrappers' own rules, through the seam: what they retry, what they
// make of a write that takes nothing, and that a replaced table is used.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sys/calls.h"
#include "platform/sys/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::sys {
namespace {

// A write that takes at most `each` bytes a call and is interrupted every
// other call; what it takes lands in `written`.
struct Trickle {
    static inline std::string written;
    static inline std::size_t each = 3;
    static inline int calls_made = 0;
    static ssize_t write(int, const void* buffer, size_t count) {
        if (++calls_made % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        const std::size_t n = std::min(count, each);
        written.append(static_cast<const char*>(buffer), n);
        return static_cast<ssize_t>(n);
    }
    static ssize_t full(int, const void*, size_t) { return 0; }
    static ssize_t failing(int, const void*, size_t) {
        errno = EIO;
        return -1;
    }
};

TEST(SysWrappers, WriteAllRetriesInterruptionsAndShortWrites) {
    Calls table = real_calls();
    table.write = Trickle::write;
    ScopedCalls scoped(table);
    Trickle::written.clear();
    ASSERT_TRUE(write_all(1, std::string_view("ABCDEFGHIJ")));
    EXPECT_EQ(Trickle::written, "ABCDEFGHIJ");
}

TEST(SysWrappers, AWriteThatTakesNothingIsADiskFullAndNothingToWriteIsNoCall) {
    Calls table = real_calls();
    table.write = Trickle::full;
    ScopedCalls scoped(table);
    const auto result = write_all(1, std::string_view("x"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), ENOSPC);
    EXPECT_TRUE(write_all(1, std::string_view()));
    table.write = Trickle::failing;
    const auto failed = write_all(1, std::string_view("x"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), EIO);
}

TEST(SysWrappers, RealCallsReportTheirErrno) {
    test::TempDir dir;
    const auto missing = open((dir / "missing").string(), O_RDONLY);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);
    auto made = open((dir / "made").string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(made);
    ASSERT_TRUE(write_all(made->get(), std::string_view("abc")));
    ASSERT_TRUE(made->close());
    EXPECT_FALSE(*made);
    EXPECT_EQ(test::read_file(dir / "made"), "abc");
    const auto again = rename_noreplace((dir / "made").string(), (dir / "made").string());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), EEXIST);
    const auto names = directory_names(dir.path().string());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"made"});
}

// Without CAP_DAC_READ_SEARCH the kernel refuses to link a descriptor as it
// is (ENOENT): the link goes through /proc, as an ordinary user's always does.
int linkat_without_the_capability(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
    if (flags & AT_EMPTY_PATH) {
        errno = ENOENT;
        return -1;
    }
    return real_calls().linkat(old_dir, old_path, new_dir, new_path, flags);
}

TEST(SysWrappers, AnUnnamedFileIsLinkedThroughProcWithoutTheCapability) {
    test::TempDir dir;
    Calls table = real_calls();
    table.linkat = linkat_without_the_capability;
    ScopedCalls scoped(table);
    auto unnamed = open_unnamed(dir.path().string(), O_WRONLY, 0600);
    ASSERT_TRUE(unnamed) << unnamed.error().text();
    ASSERT_TRUE(write_all(unnamed->get(), std::string_view("frame")));
    ASSERT_TRUE(link_open_file(unnamed->get(), (dir / "A.TGA").string()));
    const auto again = link_open_file(unnamed->get(), (dir / "A.TGA").string());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), EEXIST);
    EXPECT_EQ(test::read_file(dir / "A.TGA"), "frame");
}

// Each reading of a folder starts at its first name, however far an
// earlier one read.
TEST(SysWrappers, ForEachNameReadsTheWholeFolderEveryTime) {
    test::TempDir dir;
    for (const char* name : {"A", "B", "C"}) test::write_file(dir / name, "");
    auto folder = open(dir.path().string(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder);
    int seen = 0;
    ASSERT_TRUE(for_each_name(folder->get(), [&](std::string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    std::vector<std::string> names;
    ASSERT_TRUE(for_each_name(folder->get(), [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    }));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace seq::sys
