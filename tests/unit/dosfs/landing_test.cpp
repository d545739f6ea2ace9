/*
 * Checks which folder and file name a typed name leads to, first on real folders and then by text
 * alone. The fixture builds a small tree and makes f1 the current folder, so relative rows depend
 * on the process-wide working directory, which is put back after the test. The second test calls
 * only read_typed_name and creates no folders.
 */
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dosfs/typed_name.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

// Where a typed name lands, run from the folder f1:
//   f1/longfoldername/   f1/Twin/   f1/twin/   f1/deep -> other/sub
//   link -> f1           other/sub/
class LandingTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Parents come before children, since create_directory makes one level and throws when the
        // parent is missing. Twin and twin are two folders only where the file system tells case
        // apart.
        for (const char* folder : {"f1", "f1/longfoldername", "f1/Twin", "f1/twin", "other", "other/sub"})
            std::filesystem::create_directory(at(folder));
        std::filesystem::create_directory_symlink(at("f1"), at("link"));
        // Followed by the kernel, deep/.. would be other; read as text it is f1. The row
        // "deep/../AB" tells the two apart.
        std::filesystem::create_directory_symlink(at("other/sub"), at("f1/deep"));
        ASSERT_NE(::getcwd(saved_, sizeof saved_), nullptr);
        ASSERT_EQ(::chdir(at("f1").c_str()), 0);
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time it is removed.
    void TearDown() override { ASSERT_EQ(::chdir(saved_), 0); }

private:
    char saved_[PATH_MAX] = {};
};

struct Row {
    std::string typed;
    std::optional<std::string> folder;  // inside the test folder; nothing: the error
    std::string name;
    // Compared only in rows without a folder; rows that land leave it at none.
    DosError error = DosError::none;
};

TEST_F(LandingTest, EveryTypedNameLandsInTheFolderItNames) {
    // Joining an empty name to a path appends a slash, so root + "f1/AB" is a whole path.
    const std::string root = at("");
    const Row rows[] = {
        {"ABCD", "f1", "ABCD"},
        {"C:ABCD", "f1", "ABCD"},
        {"c:abcd", "f1", "abcd"},
        {"1:AB", "f1", "1:AB"},  // no drive: a name with a colon in it
        {"_:AB", "f1", "_:AB"},
        {"Z:AB", std::nullopt, "", DosError::device_unavailable},
        {"z:\\AB", std::nullopt, "", DosError::device_unavailable},
        {"./AB", "f1", "AB"},
        {".\\AB", "f1", "AB"},
        {"../f1/AB", "f1", "AB"},
        {"..\\f1\\AB", "f1", "AB"},
        {root + "f1/AB", "f1", "AB"},
        {"C:" + root + "other\\sub\\AB", "other/sub", "AB"},
        {"../link/AB", "f1", "AB"},
        {"longfoldername/AB", "f1/longfoldername", "AB"},
        {"LongFolderName/AB", "f1/longfoldername", "AB"},
        {"LONGFOLD.ERN/AB", std::nullopt, "", DosError::path_not_found},  // never the squeezed name
        {"Twin/AB", "f1/Twin", "AB"},
        {"twin/AB", "f1/twin", "AB"},
        {"TWIN/AB", std::nullopt, "", DosError::path_not_found},  // two twins, neither exact
        {"missing/AB", std::nullopt, "", DosError::path_not_found},
        // ".." by the text, not by where a link leads.
        {"deep/../AB", "f1", "AB"},
        {"deep/AB", "other/sub", "AB"},
        {"longfoldername/", "f1/longfoldername", ""},
    };
    for (const Row& row : rows) {
        const auto landing = landing_of(row.typed);
        if (!row.folder) {
            ASSERT_FALSE(landing) << row.typed;
            EXPECT_EQ(landing.error(), row.error) << row.typed;
            continue;
        }
        ASSERT_TRUE(landing) << row.typed;
        const Landing& l = *landing;
        // Comparing identities rather than paths lets "../link/AB" count as landing in f1,
        // although the spelling differs.
        EXPECT_EQ(l.folder_id, directory_identity(at(*row.folder))) << row.typed;
        EXPECT_EQ(l.name, row.name) << row.typed;
    }
}

// In "a\..\..\x" the first ".." removes a and the second has nothing left to remove, so it stays:
// "../x". After a leading separator the extra ".." is dropped instead, so "\..\x" gives "/x".
TEST(TypedName, ReadsDriveSeparatorsAndDotsByTheText) {
    struct Case {
        std::string typed;
        // Empty means the typed name must be refused, as "A:" is.
        std::string host_path;
    };
    const Case cases[] = {
        {"C:\\frames\\ABCD", "/frames/ABCD"}, {"c:frames/x", "frames/x"},   {"1:AB", "1:AB"},
        {"a\\..\\..\\x", "../x"},             {"\\..\\x", "/x"},            {"./a/./b/../x", "a/x"},
        {"frames\\", "frames/"},              {".", "./"},                  {"C:\\", "/"},
        {"A:", ""},
    };
    for (const Case& c : cases) {
        const auto read = read_typed_name(c.typed);
        if (c.host_path.empty()) {
            EXPECT_FALSE(read) << c.typed;
            continue;
        }
        ASSERT_TRUE(read) << c.typed;
        EXPECT_EQ(read->host_path(), c.host_path) << c.typed;
    }
}

}  // namespace
}  // namespace seq::dosfs
