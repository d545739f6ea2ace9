/*
 * Checks how a path is matched to entries whose names differ from it in case. resolve gives the
 * path of an existing entry or nothing, while resolve_new finds the folder for a name about to be
 * made and reports an entry already holding that name in another case. same_file does no such
 * matching: it compares what two host paths lead to.
 */
#include <unistd.h>

#include <climits>

#include "platform/dosfs/dosfs.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using LookupTest = test::TempFolderTest;

TEST_F(LookupTest, FindsEntriesIgnoringCasePartByPart) {
    std::filesystem::create_directory(at("frames"));
    make_file("frames/abcd0001.tga", "x");

    EXPECT_EQ(resolve(at("FRAMES/ABCD0001.TGA")), at("frames/abcd0001.tga"));
    EXPECT_EQ(resolve(at("Frames")), at("frames"));
    EXPECT_EQ(resolve(at("FRAMES/ABCD0002.TGA")), std::nullopt);
    // Fails on the folder part already, whereas the line above finds the folder and fails on the
    // last part.
    EXPECT_EQ(resolve(at("OTHER/ABCD0001.TGA")), std::nullopt);
}

TEST_F(LookupTest, ExactNameWinsThenFirstCaseTwinInByteOrder) {
    make_file("abcd.tga", "lower");
    make_file("Abcd.tga", "mixed");
    make_file("ABCD.tga", "upper");

    EXPECT_EQ(resolve(at("abcd.tga")), at("abcd.tga"));  // exists as written
    // "ABCD.tga" < "Abcd.tga" < "abcd.tga" in byte order.
    EXPECT_EQ(resolve(at("ABCD.TGA")), at("ABCD.tga"));
}

TEST_F(LookupTest, ANameOnTheWayThatIsAFileIsNoDirectory) {
    make_file("FRAMES", "");
    EXPECT_EQ(resolve(at("FRAMES/X.TGA")), std::nullopt);
    // resolve can only answer with nothing; resolve_new also tells why, here that the folder part
    // is unusable.
    const auto place = resolve_new(at("FRAMES/X.TGA"));
    ASSERT_FALSE(place);
    EXPECT_EQ(place.error(), DosError::path_not_found);
}

TEST_F(LookupTest, NewNameKeepsItsCaseAndReportsATwin) {
    std::filesystem::create_directory(at("frames"));
    make_file("frames/anim.ifl", "");

    auto taken = resolve_new(at("FRAMES/ANIM.IFL"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->host_path, at("frames/ANIM.IFL"));
    ASSERT_TRUE(taken->existing);
    EXPECT_EQ(taken->existing->host_path, at("frames/anim.ifl"));
    // The status is the twin's own, taken by the lookup.
    EXPECT_TRUE(S_ISREG(taken->existing->status.st_mode));
    // With a twin present, entry_path is the twin's path; for the fresh name below it equals
    // host_path.
    EXPECT_EQ(taken->entry_path(), at("frames/anim.ifl"));

    auto fresh = resolve_new(at("FRAMES/LIST.IFL"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->host_path, at("frames/LIST.IFL"));
    EXPECT_FALSE(fresh->existing);
    EXPECT_EQ(fresh->entry_path(), at("frames/LIST.IFL"));

    const auto missing = resolve_new(at("MISSING/LIST.IFL"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), DosError::path_not_found);
    // The folder is found, but nothing follows the slash, so the error concerns the name and not
    // the path.
    const auto no_name = resolve_new(at("FRAMES/"));
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error(), DosError::bad_file_name);
}

TEST_F(LookupTest, RelativePathsStayRelativeToTheCurrentDirectory) {
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    std::filesystem::create_directory(at("Mixed Case Dir"));
    std::filesystem::create_directory(at("Mixed Case Dir/sub"));
    make_file("Mixed Case Dir/abcd0001.tga", "");
    make_file("Mixed Case Dir/up.tga", "");
    ASSERT_EQ(::chdir(at("Mixed Case Dir/sub").c_str()), 0);

    // Results are gathered here and checked after the return to the saved folder, so a failed
    // check cannot leave later tests in a folder about to be removed.
    auto here = resolve("../ABCD0001.TGA");
    auto fresh = resolve_new("../NEW.TGA");
    const bool twin = same_file("../UP.TGA", at("Mixed Case Dir/up.tga"));
    ASSERT_EQ(::chdir(saved), 0);

    EXPECT_EQ(here, "../abcd0001.tga");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->host_path, "../NEW.TGA");
    EXPECT_FALSE(twin);  // same_file takes host paths as they stand
}

TEST_F(LookupTest, SameFileMeansSameDeviceAndInode) {
    make_file("a.tga", "1");
    make_file("b.tga", "1");
    // A hard link gives one inode a second name, while b.tga has the same bytes in an inode of its
    // own. Equal contents therefore do not make two files the same.
    ASSERT_EQ(::link(at("a.tga").c_str(), at("c.tga").c_str()), 0);
    EXPECT_TRUE(same_file(at("a.tga"), at("c.tga")));
    EXPECT_TRUE(same_file(at("a.tga"), at("./a.tga")));
    EXPECT_FALSE(same_file(at("a.tga"), at("b.tga")));
    EXPECT_FALSE(same_file(at("a.tga"), at("missing.tga")));
}

}  // namespace
}  // namespace seq::dosfs
