/*
 * Checks wildcard matching on bare names, then searching and erasing in a real folder. A search
 * begins with first and moves on with next until one of them reports an error; name and host_path
 * tell the current match. erase_matching works through its matches in the same byte order and
 * stops at a file it may not remove, leaving earlier removals in place.
 */
#include <sys/stat.h>

#include <vector>

#include "platform/dosfs/dosfs.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardMatch, FollowsDosShortNameRules) {
    // The rows where "*.*" fails show names refused for their own form: a space, a plus sign, a
    // dot at the end or a second dot.
    const MatchCase cases[] = {
        {"AB??0001.TGA", "ABCD0001.TGA", true},
        {"AB??0001.TGA", "ABXY0001.TGA", true},
        {"AB??0001.TGA", "abxy0001.tga", true},       // lookup ignores case
        {"AB??0001.TGA", "ABCD0002.TGA", false},
        {"AB??0001.TGA", "ABCD0001.TGA.BAK", false},  // not an 8.3 name
        {"AB??0001.TGA", "ABCD0001.TGAX", false},
        {"AB*", "ABCDEFGHIJ", false},                 // long host name
        {"*.TGA", "ABCD0001.TGA", true},
        {"*.TGA", "ABCD0001.TG", false},
        {"*.TGA", ".ABCD.TGA", false},
        {"*.*", "ABCD0001.TGA", true},
        {"*.*", "README", true},                      // no extension
        {"*", "README", true},
        {"*", "ABCD.TGA", false},                     // "*" has a blank extension
        {"AB*XYZ.TGA", "ABCD.TGA", true},             // what follows '*' is ignored
        {"ABCD.T*", "ABCD.TGA", true},
        {"ABCD.T*", "ABCD", false},
        {"ABCD?.TGA", "ABCD.TGA", true},              // '?' at the end also matches nothing
        {"ABCD??.TGA", "ABCD1.TGA", true},
        {"AB?D.TGA", "ABD.TGA", false},               // not in the middle
        {"ABCD.TG?", "ABCD.TG", true},
        {"ABCD.???", "ABCD", true},
        {"ABCD.TGA", "ABCD.TGA", true},
        {"ABCD.TGA", "ABCD", false},
        {"*.*", "A B.TGA", false},
        {"*.*", "A+B.TGA", false},
        {"*.*", "ABC.", false},
        {"*.*", "AB.C.D", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

using SearchTest = test::TempFolderTest;

// Keeps the order in which the search gives the names, so comparing the result checks the order
// too. An error ends the loop just as the last match does, so nothing found gives an empty list.
std::vector<std::string> found(const std::string& pattern) {
    std::vector<std::string> names;
    FileSearch search;
    for (DosError e = search.first(pattern); !failed(e); e = search.next()) names.push_back(search.name());
    return names;
}

TEST_F(SearchTest, FindsOrdinaryFilesOnlyInByteOrder) {
    make_file("ABXY0001.TGA", "");
    make_file("ABCD0001.TGA", "");
    make_file(".ABCD0001.TGA", "");  // hidden
    std::filesystem::create_directory(at("ABDI0001.TGA"));
    ::mkfifo(at("ABFF0001.TGA").c_str(), 0600);
    make_file("ABCD0002.TGA", "");

    EXPECT_EQ(found(at("AB??0001.TGA")), (std::vector<std::string>{"ABCD0001.TGA", "ABXY0001.TGA"}));
    EXPECT_EQ(found(at("*.*")).size(), 3u);

    FileSearch search;
    ASSERT_EQ(search.first(at("ABCD0002.TGA")), DosError::none);
    EXPECT_EQ(search.host_path(), at("ABCD0002.TGA"));
    EXPECT_EQ(search.next(), DosError::file_not_found);
    // The same object starts a new search after the last one ran out.
    EXPECT_EQ(search.first(at("ABDI0001.TGA")), DosError::file_not_found);
    EXPECT_EQ(search.first(at("ZZ??0001.TGA")), DosError::file_not_found);
}

TEST_F(SearchTest, APlainNameFindsOneFileNotItsTwins) {
    make_file("abcd0001.tga", "");
    make_file("Abcd0001.tga", "");
    // Neither file is spelled as asked, so the first in byte order is taken, and the other is not
    // reported although it differs only in case.
    EXPECT_EQ(found(at("ABCD0001.TGA")), (std::vector<std::string>{"Abcd0001.tga"}));
}

using EraseTest = test::TempFolderTest;

TEST_F(EraseTest, ErasesEveryMatchAndNothingElse) {
    make_file("ABCD0001.TGA", "");
    make_file("ABXY0001.TGA", "");
    make_file("ABCD0002.TGA", "");
    make_file(".ABCD0001.TGA", "");
    EXPECT_EQ(erase_matching(at("AB??0001.TGA")), DosError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{".ABCD0001.TGA", "ABCD0002.TGA"}));
    // Erasing nothing counts as an error, not as success.
    EXPECT_EQ(erase_matching(at("AB??0001.TGA")), DosError::file_not_found);
}

TEST_F(EraseTest, ErasesALowerCaseFileByItsCheckedName) {
    make_file("abcd0007.tga", "");
    // Where case matters, removing the name as typed would fail; the erase has to use the spelling
    // found in the folder.
    EXPECT_EQ(erase_matching(at("ABCD0007.TGA")), DosError::none);
    EXPECT_TRUE(listing().empty());
}

TEST_F(EraseTest, ReadOnlyFileIsRefusedEvenForRootAndKept) {
    make_file("ABCD0001.TGA", "");
    make_file("ABCD0002.TGA", "");
    // Removing a file needs write permission on its folder, not on the file, so the system itself
    // would allow this. The refusal has to come from looking at the file's mode.
    ASSERT_EQ(::chmod(at("ABCD0002.TGA").c_str(), 0444), 0);
    make_file("ABCD0003.TGA", "");

    // Search order is byte order: 0001 goes first, then 0002 stops the erase.
    EXPECT_EQ(erase_matching(at("ABCD000?.TGA")), DosError::path_file_access_error);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0002.TGA", "ABCD0003.TGA"}));
}

TEST_F(EraseTest, MissingFileOrDirectoryIsFileNotFound) {
    EXPECT_EQ(erase_matching(at("ABCD0001.TGA")), DosError::file_not_found);
    // A missing folder gives the same error as a missing file here, not path_not_found.
    EXPECT_EQ(erase_matching(at("NODIR/ABCD0001.TGA")), DosError::file_not_found);
    std::filesystem::create_directory(at("ABCD0001.TGA"));
    EXPECT_EQ(erase_matching(at("ABCD0001.TGA")), DosError::file_not_found);
    EXPECT_TRUE(exists("ABCD0001.TGA"));
}

}  // namespace
}  // namespace seq::dosfs
