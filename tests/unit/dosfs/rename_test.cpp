#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <tuple>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/dosfs/move_noreplace.h"
#include "tests/unit/dosfs/fault_table.h"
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
    const auto moved = detail::move_noreplace(at("A.TGA"), at("B.TGA"));
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code(), EEXIST);
    EXPECT_EQ(contents("A.TGA"), "a");
    EXPECT_EQ(contents("B.TGA"), "b");
}

// A file system without RENAME_NOREPLACE, as the kernel reports it: EINVAL,
// or ENOSYS from an old kernel.
class RenameFallbackTest : public test::TempFolderTest, public ::testing::WithParamInterface<int> {
protected:
    RenameFallbackTest() { test::faults.rename = {GetParam()}; }
    test::InjectedFaults injected_;
};

TEST_P(RenameFallbackTest, LinkAndUnlinkRenameAndNeverReplace) {
    make_file("ABCD0001.TGA", "one");
    make_file("ABCD0002.TGA", "two");
    make_file("ABCD2.TGA", "already there");

    EXPECT_EQ(rename_file(at("ABCD0001.TGA"), at("ABCD1.TGA")), DosError::none);
    EXPECT_EQ(contents("ABCD1.TGA"), "one");
    EXPECT_FALSE(exists("ABCD0001.TGA"));

    // The test for an existing name is skipped by going straight to the move:
    // link itself must refuse, in the same call that would replace.
    const auto moved = detail::move_noreplace(at("ABCD0002.TGA"), at("ABCD2.TGA"));
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code(), EEXIST);
    EXPECT_EQ(contents("ABCD0002.TGA"), "two");
    EXPECT_EQ(contents("ABCD2.TGA"), "already there");
    EXPECT_EQ(test::faults.rename.struck, 2) << "each move tries the rename once, first";
}

TEST_P(RenameFallbackTest, CaseChangeThroughTheFallback) {
    make_file("abcd7.tga", "seven");
    EXPECT_EQ(rename_file(at("ABCD7.TGA"), at("ABCD7.TGA")), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD7.TGA"}));
}

INSTANTIATE_TEST_SUITE_P(NoRenameNoreplace, RenameFallbackTest, ::testing::Values(EINVAL, ENOSYS),
                         [](const auto& test_info) { return test_info.param == EINVAL ? "EINVAL" : "ENOSYS"; });

TEST_F(RenameTest, OtherRefusalsAreNotRetriedAnotherWay) {
    test::InjectedFaults injected;
    test::faults.rename = {EXDEV};
    make_file("A.TGA", "a");
    EXPECT_EQ(rename_file(at("A.TGA"), at("B.TGA")), DosError::rename_across_disks);
    EXPECT_EQ(listing(), (std::set<std::string>{"A.TGA"}));
}

}  // namespace
}  // namespace seq::dosfs

namespace seq::dosfs {
namespace {

// A folder large enough that its case twins are found by looking up each
// case spelling of a name, not by reading it, and one small enough to be
// read; each with and without a run's view of the folder. Every way, a
// twin is refused, and one made by another program between two renames of
// a run is seen at once.
class LargeFolderTest : public test::TempFolderTest,
                        public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        test::TempFolderTest::SetUp();
        char name[32];
        for (int n = 1; n <= std::get<0>(GetParam()); ++n) {
            std::snprintf(name, sizeof name, "ABCD%04d.TGA", n);
            make_file(name, "");
        }
    }
    DosError rename(const std::string& from, const std::string& to) {
        return rename_file(at(from), at(to), std::get<1>(GetParam()) ? &view_ : nullptr);
    }
    FolderView view_;
};

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFolderTest, ::testing::Combine(::testing::Values(5, 3000), ::testing::Bool()),
                         [](const auto& test_info) {
                             return std::to_string(std::get<0>(test_info.param)) + "Frames" +
                                    (std::get<1>(test_info.param) ? "WithView" : "");
                         });

TEST_P(LargeFolderTest, ATwinInAnotherCaseIsRefused) {
    const bool large = std::get<0>(GetParam()) > 1000;
    EXPECT_EQ(detail::twin_search(dir_.string(), "ABCD1.TGA"),
              large ? detail::TwinSearch::spellings : detail::TwinSearch::folder_read);

    make_file("abCd1.tGa", "someone else's");
    EXPECT_EQ(rename("ABCD0001.TGA", "ABCD1.TGA"), DosError::file_already_exists);
    EXPECT_EQ(rename("ABCD0002.TGA", "ABCD2.TGA"), DosError::none);
    // Changes by another program right after one of the run's own renames,
    // within the same tick of the file system's clock.
    make_file("abcd3.tga", "made between two renames");
    EXPECT_EQ(rename("ABCD0003.TGA", "ABCD3.TGA"), DosError::file_already_exists);
    std::filesystem::remove(at("abCd1.tGa"));
    EXPECT_EQ(rename("ABCD0001.TGA", "ABCD1.TGA"), DosError::none);
    std::filesystem::rename(at("abcd3.tga"), at("abcd4.tga"));
    EXPECT_EQ(rename("ABCD0004.TGA", "ABCD4.TGA"), DosError::file_already_exists);
    EXPECT_EQ(rename("ABCD0003.TGA", "ABCD3.TGA"), DosError::none);
    EXPECT_EQ(contents("abcd4.tga"), "made between two renames");
    EXPECT_TRUE(exists("ABCD0004.TGA"));

    // Lookup finds the first twin in byte order, as reading would.
    make_file("aBCD7.TGA", "");
    make_file("Abcd7.tga", "");
    EXPECT_EQ(resolve(at("ABCD7.TGA")), at("Abcd7.tga"));
    auto fresh = resolve_new(at("ABCD4.TGA"));
    ASSERT_TRUE(fresh && fresh->existing);
    EXPECT_EQ(fresh->existing->host_path, at("abcd4.tga"));

    // A change of case alone stays allowed; another twin beside it is not.
    EXPECT_EQ(rename("ABCD2.TGA", "abcd2.tga"), DosError::none);
    EXPECT_EQ(rename("Abcd7.tga", "ABCD7.TGA"), DosError::file_already_exists);
    EXPECT_TRUE(exists("abcd2.tga"));
    EXPECT_FALSE(exists("ABCD2.TGA"));
}

using FolderViewTest = test::TempFolderTest;

// A view follows its folder only while it is there: a folder moved away by
// another program, with another put in its place, is read afresh.
TEST_F(FolderViewTest, AFolderReplacedUnderItsNameIsReadAgain) {
    std::filesystem::create_directory(at("frames"));
    make_file("frames/ABCD0001.TGA", "one");
    make_file("frames/ABCD0002.TGA", "two");
    FolderView view;
    EXPECT_EQ(rename_file(at("frames/ABCD0001.TGA"), at("frames/ABCD1.TGA"), &view), DosError::none);
    std::filesystem::rename(at("frames"), at("old"));
    std::filesystem::create_directory(at("frames"));
    make_file("frames/ABCD0002.TGA", "new two");
    make_file("frames/abcd2.tga", "a twin");
    EXPECT_EQ(rename_file(at("frames/ABCD0002.TGA"), at("frames/ABCD2.TGA"), &view),
              DosError::file_already_exists);
    EXPECT_EQ(listing("frames"), (std::set<std::string>{"ABCD0002.TGA", "abcd2.tga"}));
}

}  // namespace
}  // namespace seq::dosfs
