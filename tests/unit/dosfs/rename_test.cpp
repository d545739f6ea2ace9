#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/move_noreplace.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using RenameTest = test::TempFolderTest;

TEST_F(RenameTest, RenamesAFileFoundIgnoringCase) {
    make_file("abcd0012.tga", "frame 12");
    EXPECT_EQ(rename_file(at("ABCD0012.TGA"), at("ABCD12.TGA")), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD12.TGA"}));
    EXPECT_EQ(contents("ABCD12.TGA"), "frame 12");
}

TEST_F(RenameTest, RefusesATargetThatExistsUnderAnotherCase) {
    make_file("ABCD0012.TGA", "padded");
    make_file("abcd12.tga", "unpadded");
    EXPECT_EQ(rename_file(at("ABCD0012.TGA"), at("ABCD12.TGA")), DosError::file_already_exists);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0012.TGA", "abcd12.tga"}));
    EXPECT_EQ(contents("ABCD0012.TGA"), "padded");
    EXPECT_EQ(contents("abcd12.tga"), "unpadded");
}

TEST_F(RenameTest, AChangeOfCaseOnlyIsAllowed) {
    make_file("abcd7.tga", "seven");
    EXPECT_EQ(rename_file(at("abcd7.tga"), at("ABCD7.TGA")), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD7.TGA"}));
    EXPECT_EQ(contents("ABCD7.TGA"), "seven");
}

TEST_F(RenameTest, ACaseChangeStillRefusesAnotherTwin) {
    make_file("Abcd7.tga", "one");
    make_file("abcd7.tga", "two");
    EXPECT_EQ(rename_file(at("abcd7.tga"), at("ABCD7.TGA")), DosError::file_already_exists);
    EXPECT_EQ(listing(), (std::set<std::string>{"Abcd7.tga", "abcd7.tga"}));
}

TEST_F(RenameTest, RenamingToItsOwnNameIsRefused) {
    make_file("ABCD7.TGA", "seven");
    EXPECT_EQ(rename_file(at("ABCD7.TGA"), at("ABCD7.TGA")), DosError::file_already_exists);
    EXPECT_EQ(contents("ABCD7.TGA"), "seven");
}

TEST_F(RenameTest, MissingSourceOrDirectory) {
    make_file("ABCD1.TGA", "");
    EXPECT_EQ(rename_file(at("ABCD2.TGA"), at("ABCD0002.TGA")), DosError::file_not_found);
    EXPECT_EQ(rename_file(at("NODIR/ABCD1.TGA"), at("ABCD0001.TGA")), DosError::path_not_found);
    EXPECT_EQ(rename_file(at("ABCD1.TGA"), at("NODIR/ABCD0001.TGA")), DosError::path_not_found);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD1.TGA"}));
}

TEST_F(RenameTest, TheMoveItselfNeverReplaces) {
    make_file("A.TGA", "a");
    make_file("B.TGA", "b");
    EXPECT_EQ(detail::move_noreplace(at("A.TGA"), at("B.TGA")), EEXIST);
    EXPECT_EQ(contents("A.TGA"), "a");
    EXPECT_EQ(contents("B.TGA"), "b");
}

// A file system without RENAME_NOREPLACE, as the kernel reports it.
int calls = 0;
int fail_with_einval(const char*, const char*) {
    ++calls;
    errno = EINVAL;
    return -1;
}
int fail_with_enosys(const char*, const char*) {
    ++calls;
    errno = ENOSYS;
    return -1;
}

class RenameFallbackTest : public test::TempFolderTest,
                           public ::testing::WithParamInterface<detail::RenameNoreplaceCall> {};

TEST_P(RenameFallbackTest, LinkAndUnlinkRenameAndNeverReplace) {
    detail::ScopedRenameNoreplace forced(GetParam());
    calls = 0;
    make_file("ABCD0001.TGA", "one");
    make_file("ABCD0002.TGA", "two");
    make_file("ABCD2.TGA", "already there");

    EXPECT_EQ(rename_file(at("ABCD0001.TGA"), at("ABCD1.TGA")), DosError::none);
    EXPECT_EQ(contents("ABCD1.TGA"), "one");
    EXPECT_FALSE(exists("ABCD0001.TGA"));

    // The test for an existing name is skipped by going straight to the move:
    // link itself must refuse, in the same call that would replace.
    EXPECT_EQ(detail::move_noreplace(at("ABCD0002.TGA"), at("ABCD2.TGA")), EEXIST);
    EXPECT_EQ(contents("ABCD0002.TGA"), "two");
    EXPECT_EQ(contents("ABCD2.TGA"), "already there");
    EXPECT_EQ(calls, 2);
}

TEST_P(RenameFallbackTest, CaseChangeThroughTheFallback) {
    detail::ScopedRenameNoreplace forced(GetParam());
    make_file("abcd7.tga", "seven");
    EXPECT_EQ(rename_file(at("ABCD7.TGA"), at("ABCD7.TGA")), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD7.TGA"}));
}

INSTANTIATE_TEST_SUITE_P(NoRenameNoreplace, RenameFallbackTest,
                         ::testing::Values(&fail_with_einval, &fail_with_enosys));

int fail_with_exdev(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(RenameTest, OtherRefusalsAreNotRetriedAnotherWay) {
    detail::ScopedRenameNoreplace forced(&fail_with_exdev);
    make_file("A.TGA", "a");
    EXPECT_EQ(rename_file(at("A.TGA"), at("B.TGA")), DosError::rename_across_disks);
    EXPECT_EQ(listing(), (std::set<std::string>{"A.TGA"}));
}

}  // namespace
}  // namespace seq::dosfs

namespace seq::dosfs {
namespace {

using FolderCacheTest = test::TempFolderTest;

// A run's own renames keep the folder's names: a later rename onto a case
// twin of a name this run gave is still refused.
TEST_F(FolderCacheTest, FollowsTheRunsOwnRenames) {
    make_file("ABCD0001.TGA", "one");
    make_file("ABCD0002.TGA", "two");
    make_file("ABCD0003.TGA", "three");
    FolderCache cache;
    EXPECT_EQ(rename_file(at("ABCD0001.TGA"), at("ABCD1.TGA"), &cache), DosError::none);
    EXPECT_EQ(rename_file(at("ABCD0002.TGA"), at("abcd1.tga"), &cache), DosError::file_already_exists);
    EXPECT_EQ(rename_file(at("ABCD1.TGA"), at("ABCD0001.TGA"), &cache), DosError::none);
    EXPECT_EQ(rename_file(at("ABCD0003.TGA"), at("abcd1.tga"), &cache), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "ABCD0002.TGA", "abcd1.tga"}));
    EXPECT_EQ(contents("abcd1.tga"), "three");
}

// Another program's change of the folder is seen: the folder's times move,
// so its names are read again. (The times are set apart by hand: the file
// system's clock ticks more coarsely than a test runs.)
TEST_F(FolderCacheTest, ReadsTheFolderAgainWhenAnotherProgramChangedIt) {
    make_file("ABCD0001.TGA", "one");
    make_file("ABCD0002.TGA", "two");
    FolderCache cache;
    EXPECT_EQ(rename_file(at("ABCD0001.TGA"), at("ABCD1.TGA"), &cache), DosError::none);
    make_file("abcd2.tga", "someone else's");
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
    EXPECT_EQ(rename_file(at("ABCD0002.TGA"), at("ABCD2.TGA"), &cache), DosError::file_already_exists);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD1.TGA", "ABCD0002.TGA", "abcd2.tga"}));
}

}  // namespace
}  // namespace seq::dosfs
