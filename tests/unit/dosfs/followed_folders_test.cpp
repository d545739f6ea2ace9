// The folder views of a resident interpreter: a new name's case-twin check
// costs the same in a small folder and in a large one, a change made by
// another program shows, and without change notices the lookup is made
// afresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/followed_folders.h"
#include "platform/sys/calls.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

int looks = 0;  // lookups of a name and entries read, the cost of a check
int counted_fstatat(int dir, const char* path, struct stat* st, int flags) {
    ++looks;
    return sys::real_calls().fstatat(dir, path, st, flags);
}
dirent* counted_readdir(DIR* dir) {
    ++looks;
    return sys::real_calls().readdir(dir);
}
int no_notices(int) {
    errno = EMFILE;
    return -1;
}

using FollowedFoldersTest = test::TempFolderTest;

// What the check of one new frame name costs, the folder's view made.
int looks_for_a_new_name(const std::string& folder, int frames, const std::string& at_folder) {
    for (int n = 1; n <= frames; ++n) {
        const std::string number = std::to_string(10000 + n).substr(1);
        std::FILE* f = std::fopen((at_folder + "/ABCD" + number + ".TGA").c_str(), "w");
        if (f) std::fclose(f);
    }
    EXPECT_FALSE(resolve_new(folder + "/WXYZ0001.TGA")->existing);  // the view is made
    sys::Calls table = sys::real_calls();
    table.fstatat = counted_fstatat;
    table.readdir = counted_readdir;
    sys::ScopedCalls counting(table);
    looks = 0;
    EXPECT_FALSE(resolve_new(folder + "/WXYZ0002.TGA")->existing);
    return looks;
}

TEST_F(FollowedFoldersTest, ANewNamesCheckCostsTheSameInAnyFolder) {
    std::filesystem::create_directory(at("small"));
    std::filesystem::create_directory(at("large"));
    const FollowedFolders followed;
    const int small = looks_for_a_new_name(at("small"), 10, at("small"));
    const int large = looks_for_a_new_name(at("large"), 3000, at("large"));
    EXPECT_EQ(small, large);
    EXPECT_LT(large, 10);
}

// Between two lookups another program makes a twin and removes another:
// the view shows both. With no change notices to be had the twin is
// found afresh all the same.
TEST_F(FollowedFoldersTest, ChangesShowAndWithoutNoticesLookupsAreMadeAfresh) {
    make_file("ABCD0001.TGA", "frame");
    make_file("wxyz0002.tga", "old twin");
    {
        const FollowedFolders followed;
        EXPECT_FALSE(resolve_new(at("WXYZ0001.TGA"))->existing);
        make_file("wxyz0001.tga", "a twin");
        std::filesystem::remove(at("wxyz0002.tga"));
        const auto twin = resolve_new(at("WXYZ0001.TGA"));
        ASSERT_TRUE(twin->existing);
        EXPECT_EQ(twin->existing->host_path, at("wxyz0001.tga"));
        EXPECT_FALSE(resolve_new(at("WXYZ0002.TGA"))->existing);
        EXPECT_FALSE(resolve(at("wxyz0002.tga"))) << "a name removed is missing";
        EXPECT_EQ(resolve(at("abcd0001.tga")), at("ABCD0001.TGA"));
    }
    sys::Calls table = sys::real_calls();
    table.inotify_init1 = no_notices;
    sys::ScopedCalls without(table);
    const FollowedFolders followed;
    make_file("wxyz0003.tga", "another twin");
    const auto twin = resolve_new(at("WXYZ0003.TGA"));
    ASSERT_TRUE(twin->existing);
    EXPECT_EQ(twin->existing->host_path, at("wxyz0003.tga"));
}

// A folder followed by its path, whose parent moves away and another
// folder takes its path: its notices say nothing, since it was not changed,
// and the lookups answer for the folder the path leads to now.
TEST_F(FollowedFoldersTest, AFolderIsTheOneItsPathLeadsToNow) {
    std::filesystem::create_directories(at("shots/take"));
    make_file("shots/take/wxyz0001.tga", "in the first folder");
    const FollowedFolders followed;
    ASSERT_TRUE(resolve_new(at("shots/take/WXYZ0001.TGA"))->existing);
    std::filesystem::rename(at("shots"), at("moved"));
    std::filesystem::create_directories(at("shots/take"));
    make_file("shots/take/wxyz0002.tga", "in the second folder");
    EXPECT_FALSE(resolve_new(at("shots/take/WXYZ0001.TGA"))->existing);
    const auto twin = resolve_new(at("shots/take/WXYZ0002.TGA"));
    ASSERT_TRUE(twin->existing);
    EXPECT_EQ(twin->existing->host_path, at("shots/take/wxyz0002.tga"));
}

}  // namespace
}  // namespace seq::dosfs
