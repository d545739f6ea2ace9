/*
 * Checks the REN command of seqcmd end to end, on real files in a folder that is new for each
 * test. A case puts files there, hands one command line to the program and then compares the exit
 * code and the names left on disk. Refusals must give exit code 1, a message and an unchanged
 * folder, so a half-done rename fails the test too.
 */
#include <gtest/gtest.h>

#include "tests/unit/seqcmd/seqcmd_fixture.h"
#include "tests/support/piped_run.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

using ::testing::HasSubstr;

using RenameTest = SeqcmdTest;

TEST_F(RenameTest, RenamesALowerCaseFileToTheUpperCaseNewName) {
    put("abcd0007.tga", "seven");
    const PipedRun r = run("REN ABCD0007.TGA wxyz0007.tga");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(files(), std::vector<std::string>{"WXYZ0007.TGA"});
    EXPECT_EQ(get("WXYZ0007.TGA"), "seven");
}

// The two target spellings differ in case, so a file system that tells case apart would let a
// plain rename through. The clash has to be found by a comparison that ignores case.
TEST_F(RenameTest, NeverReplacesAnExistingName) {
    put("ABCD0007.TGA", "source");
    put("wxyz0007.tga", "target");
    const PipedRun r = run("ren ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.output, HasSubstr("Duplicate file name"));
    EXPECT_EQ(get("ABCD0007.TGA"), "source");
    EXPECT_EQ(get("wxyz0007.tga"), "target");
    EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "wxyz0007.tga"}));
}

TEST_F(RenameTest, MissingSource) {
    const PipedRun r = run("REN ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.output, HasSubstr("File not found - ABCD0007.TGA"));
    EXPECT_TRUE(files().empty());
}

// Ignoring case, the new name matches the source itself, which must not count as a duplicate.
TEST_F(RenameTest, AChangeOfCaseOnlyIsAllowed) {
    put("abcd0007.tga", "x");
    EXPECT_EQ(run("REN abcd0007.tga ABCD0007.TGA").exit_code, 0);
    EXPECT_EQ(files(), std::vector<std::string>{"ABCD0007.TGA"});
}

// The line reaches seqcmd as one argument after /C, so > and | arrive intact and must not start a
// redirection or a pipe.
TEST_F(RenameTest, ANameWithAShellCharacterIsJustAName) {
    put("A>B0001.TGA", "x");
    EXPECT_EQ(run("REN A>B0001.TGA C|D0001.TGA").exit_code, 0);
    EXPECT_EQ(files(), std::vector<std::string>{"C|D0001.TGA"});
}

TEST_F(RenameTest, ANewNameHoldsNoWildcard) {
    put("ABCD0001.TGA", "x");
    for (const char* line : {"REN ABCD0001.TGA AB??0001.TGA", "REN ABCD0001.TGA ab*"}) {
        SCOPED_TRACE(line);
        const PipedRun r = run(line);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, HasSubstr("A new name cannot hold a wildcard"));
        EXPECT_EQ(files(), std::vector<std::string>{"ABCD0001.TGA"});
    }
}

TEST_F(RenameTest, StaysInTheFilesOwnDirectory) {
    std::filesystem::create_directory(dir / "sub");
    put("sub/A.TGA", "a");
    EXPECT_EQ(run("REN SUB\\A.TGA B.TGA").exit_code, 0);
    EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{"B.TGA"});

    // A directory in the new name is allowed only when it is the same one.
    EXPECT_EQ(run("REN SUB\\B.TGA sub\\C.TGA").exit_code, 0);
    EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{"C.TGA"});

    // The target folder exists, so the refusal comes from the differing directory and not from a
    // missing one.
    std::filesystem::create_directory(dir / "other");
    const PipedRun moved = run("REN SUB\\C.TGA OTHER\\C.TGA");
    EXPECT_EQ(moved.exit_code, 1);
    EXPECT_THAT(moved.output, HasSubstr("Invalid parameter"));
    EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{"C.TGA"});
    EXPECT_TRUE(list_dir(dir / "other").empty());
}

TEST_F(RenameTest, WrongParameterCount) {
    // The source exists, so only the parameter count, here 0, 1 or 3, can cause the failure.
    put("A.TGA", "a");
    for (const char* line : {"REN", "REN A.TGA", "REN A.TGA B.TGA C.TGA"}) {
        SCOPED_TRACE(line);
        const PipedRun r = run(line);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, ::testing::AnyOf(HasSubstr("Required parameter missing"),
                                               HasSubstr("Too many parameters")));
        EXPECT_EQ(files(), std::vector<std::string>{"A.TGA"});
    }
}

}  // namespace
}  // namespace seq::test
