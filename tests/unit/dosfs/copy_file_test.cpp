#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/dosfs/copy_temporary.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/sys/calls.h"
#include "tests/unit/dosfs/fault_table.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using End = CopyResult::End;

mode_t permissions(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A copy onto the name `to` as the lookup finds it; a lookup that fails
// is a failed copy with the lookup's error.
CopyResult copy(const std::string& from, const std::string& to, bool replace, bool (*stop)() = nullptr) {
    const auto target = resolve_new(to);
    if (!target) return {End::failed, target.error()};
    return copy_file(from, *target, {replace, stop});
}

// How a copy ended, for one line of a table.
struct Ended {
    End end;
    DosError error = DosError::none;
    bool operator==(const Ended&) const = default;
};
Ended ended(const CopyResult& r) { return {r.end, r.error}; }
void PrintTo(const Ended& e, std::ostream* os) {
    *os << "end " << static_cast<int>(e.end) << ", error " << error_number(e.error);
}
constexpr Ended made{End::copied};

// A file system without unnamed files, as the kernel reports it.
void without_unnamed_files() { test::faults.open_unnamed = {EOPNOTSUPP}; }

// Every copy is tested both ways its bytes can wait: in an unnamed file,
// and in a hidden named one where the file system has no unnamed files.
class CopyFileTest : public test::TempFolderTest, public ::testing::WithParamInterface<bool> {
protected:
    CopyFileTest() {
        if (!GetParam()) without_unnamed_files();
    }
    test::InjectedFaults injected_;
};

INSTANTIATE_TEST_SUITE_P(Temporary, CopyFileTest, ::testing::Bool(),
                         [](const auto& test_info) { return test_info.param ? "Unnamed" : "Named"; });

TEST_P(CopyFileTest, CopiesTheBytesAndLeavesNoTemporaryFile) {
    std::string frame(300000, '\0');
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
    make_file("BLACK.TGA", frame);
    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false)), made);
    EXPECT_EQ(contents("ABCD0001.TGA"), frame);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

TEST_P(CopyFileTest, KeepsAnExistingTargetWithoutReplace) {
    make_file("BLACK.TGA", "template");
    make_file("ABCD0001.TGA", "rendered frame");
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false).end, End::target_exists);
    EXPECT_EQ(contents("ABCD0001.TGA"), "rendered frame");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));

    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), true)), made);
    EXPECT_EQ(contents("ABCD0001.TGA"), "template");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

// Without its owner's write bit a frame is read-only, for root as well
// (these tests run as root in CI): replacing is refused, the frame kept as
// it was, permissions included.
TEST_P(CopyFileTest, NeverReplacesAReadOnlyTarget) {
    make_file("BLACK.TGA", "template");
    make_file("ABCD0001.TGA", "rendered frame");
    ::chmod(at("ABCD0001.TGA").c_str(), 0444);
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), true).end, End::target_read_only);
    // Without leave to replace it is kept as any existing target is.
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false).end, End::target_exists);
    EXPECT_EQ(contents("ABCD0001.TGA"), "rendered frame");
    EXPECT_EQ(permissions(at("ABCD0001.TGA")), 0444u);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

bool stop_now() { return true; }

TEST_P(CopyFileTest, AStoppedCopyLeavesTheTargetAsItWas) {
    make_file("BLACK.TGA", std::string(100000, 'b'));
    make_file("ABCD0002.TGA", "rendered frame");
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false, &stop_now).end, End::stopped);
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0002.TGA"), true, &stop_now).end, End::stopped);
    EXPECT_EQ(contents("ABCD0002.TGA"), "rendered frame");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0002.TGA", "BLACK.TGA"}));
}

// A target that appears between the first look and the final move (EEXIST)
// or a move that fails: the move itself must refuse, and nothing is left.
TEST_P(CopyFileTest, AFailedMoveRemovesTheTemporaryFile) {
    without_unnamed_files();  // the move is the named file's
    make_file("BLACK.TGA", "template");
    test::faults.rename = {EEXIST};
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false).end, End::target_exists);
    test::faults.rename = {EIO};
    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false)), (Ended{End::failed, DosError::device_io_error}));
    EXPECT_EQ(listing(), (std::set<std::string>{"BLACK.TGA"}));
}

// The unnamed file's link refuses a target that another program made
// after the checks, and the copy then leaves nothing behind.
std::string appearing_target;
int open_then_target_appears(int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) std::ofstream(appearing_target) << "someone else's";
    return sys::real_calls().openat(dir, path, flags, mode);
}

using UnnamedCopyTest = test::TempFolderTest;

TEST_F(UnnamedCopyTest, NeverReplacesATargetThatAppearedAfterTheChecks) {
    make_file("BLACK.TGA", "template");
    appearing_target = at("ABCD0001.TGA");
    sys::Calls table = sys::real_calls();
    table.openat = open_then_target_appears;
    sys::ScopedCalls racing(table);
    EXPECT_EQ(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), false).end, End::target_exists);
    EXPECT_EQ(contents("ABCD0001.TGA"), "someone else's");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

// Leave to replace does not put a new frame under a hidden name first: a
// kill between that link and the rename would leave the name behind. A
// target that appeared after the checks is still replaced, as allowed.
std::vector<std::string> linked_names;
int linkat_recorded(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
    linked_names.emplace_back(new_path);
    return sys::real_calls().linkat(old_dir, old_path, new_dir, new_path, flags);
}

TEST_F(UnnamedCopyTest, ANewTargetGetsItsNameInOneLinkEvenWithLeaveToReplace) {
    make_file("BLACK.TGA", "template");
    linked_names.clear();
    sys::Calls table = sys::real_calls();
    table.linkat = linkat_recorded;
    {
        sys::ScopedCalls recording(table);
        EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), true)), made);
    }
    EXPECT_EQ(linked_names, std::vector<std::string>{at("ABCD0001.TGA")});
    EXPECT_EQ(contents("ABCD0001.TGA"), "template");

    appearing_target = at("ABCD0002.TGA");
    table.openat = open_then_target_appears;
    sys::ScopedCalls racing(table);
    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0002.TGA"), true)), made);
    EXPECT_EQ(contents("ABCD0002.TGA"), "template");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "ABCD0002.TGA", "BLACK.TGA"}));
}

// What the copy refuses, decided before any byte is copied, with or
// without leave to replace.
TEST_P(CopyFileTest, RefusalsBeforeAnyByteIsCopied) {
    make_file("BLACK.TGA", "template");
    std::filesystem::create_directory(at("DIR"));
    ASSERT_EQ(::mkfifo(at("FIFO.TGA").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("DIR", at("LINK.TGA").c_str()), 0);
    ASSERT_EQ(::symlink("BLACK.TGA", at("ALIAS.TGA").c_str()), 0);
    ASSERT_EQ(::link(at("BLACK.TGA").c_str(), at("SECOND.TGA").c_str()), 0);
    const std::set<std::string> before = listing();
    const struct {
        const char* source;
        const char* target;
        Ended expected;
    } cases[] = {
        {"MISSING.TGA", "A.TGA", {End::failed, DosError::file_not_found}},
        {"BLACK.TGA", "NODIR/A.TGA", {End::failed, DosError::path_not_found}},
        {"DIR", "A.TGA", {End::source_not_file}},
        // Opened without blocking: no writer is waited for.
        {"FIFO.TGA", "A.TGA", {End::source_not_file}},
        {"BLACK.TGA", "DIR", {End::target_directory}},
        {"BLACK.TGA", "LINK.TGA", {End::target_directory}},
        // The same file however it is named: as typed, in another case, by
        // a link or by a second hard link.
        {"BLACK.TGA", "BLACK.TGA", {End::same_file}},
        {"BLACK.TGA", "black.tga", {End::same_file}},
        {"BLACK.TGA", "ALIAS.TGA", {End::same_file}},
        {"BLACK.TGA", "SECOND.TGA", {End::same_file}},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.source) + " onto " + c.target + (replace ? " /Y" : ""));
            EXPECT_EQ(ended(copy(at(c.source), at(c.target), replace)), c.expected);
        }
    }
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(listing("DIR").empty());
    EXPECT_EQ(contents("BLACK.TGA"), "template");
}

TEST_P(CopyFileTest, KeepsPermissionsButStaysWritableByItsOwner) {
    const mode_t saved = ::umask(022);
    make_file("GROUP.TGA", "g");
    ::chmod(at("GROUP.TGA").c_str(), 0640);
    make_file("LOCKED.TGA", "l");
    ::chmod(at("LOCKED.TGA").c_str(), 0444);
    make_file("SETUID.TGA", "s");
    ::chmod(at("SETUID.TGA").c_str(), 04755);

    EXPECT_EQ(ended(copy(at("GROUP.TGA"), at("A.TGA"), false)), made);
    EXPECT_EQ(ended(copy(at("LOCKED.TGA"), at("B.TGA"), false)), made);
    EXPECT_EQ(ended(copy(at("SETUID.TGA"), at("C.TGA"), false)), made);
    ::umask(saved);
    EXPECT_EQ(permissions(at("A.TGA")), 0640u);
    EXPECT_EQ(permissions(at("B.TGA")), 0644u);
    EXPECT_EQ(permissions(at("C.TGA")), 0755u);
}

// A hidden name of ours that no copy holds was left by a killed one: the
// next copy into the folder that needs a hidden name (a replace) removes
// it. One that a copy holds (its lock) stays, and so does anything at such
// a name that is not a file.
TEST_P(CopyFileTest, AReplaceRemovesHiddenNamesLeftBehind) {
    make_file("BLACK.TGA", "template");
    make_file("ABCD0001.TGA", "rendered frame");
    const auto name = [&](unsigned i) {
        return std::string(detail::split_last(detail::reserved_path(dir_.string(), i)).last);
    };
    make_file(name(0), "left by a killed copy");
    make_file(name(5), "left by another");
    make_file(name(2), "in use");
    std::filesystem::create_directory(at(name(3)));
    const int in_use = ::open(at(name(2)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_use, 0);
    ASSERT_EQ(::flock(in_use, LOCK_EX), 0);

    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), true)), made);
    ::close(in_use);
    EXPECT_EQ(contents("ABCD0001.TGA"), "template");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA", name(2), name(3)}));
}

// With every reserved name held by a copy in progress, a copy takes a
// hidden name of its own, and leaves neither it nor the others' behind.
TEST_P(CopyFileTest, EveryReservedNameInUseTakesANameOfItsOwn) {
    make_file("BLACK.TGA", "template");
    make_file("ABCD0001.TGA", "rendered frame");
    std::set<std::string> expected = {"ABCD0001.TGA", "BLACK.TGA"};
    std::vector<int> held;
    for (unsigned i = 0; i < detail::reserved_names; ++i) {
        const std::string name(detail::split_last(detail::reserved_path(dir_.string(), i)).last);
        make_file(name, "in use");
        expected.insert(name);
        held.push_back(::open(at(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
    }
    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0001.TGA"), true)), made);
    EXPECT_EQ(ended(copy(at("BLACK.TGA"), at("ABCD0002.TGA"), false)), made);
    for (const int fd : held) ::close(fd);
    expected.insert("ABCD0002.TGA");
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(contents("ABCD0001.TGA"), "template");
    EXPECT_EQ(contents("ABCD0002.TGA"), "template");
}

}  // namespace
}  // namespace seq::dosfs
