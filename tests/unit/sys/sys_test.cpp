// The wrappers' own rules, through the seam: what they retry, what they
// make of a write that takes nothing, and that a replaced table is used.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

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

}  // namespace
}  // namespace seq::sys
