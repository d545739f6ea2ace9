// listseq --scan: the frame sequences of a folder, one line each, without a
// dialog and without writing anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

class ListseqScanTest : public ::testing::Test {
protected:
    ListseqScanTest() {
        std::filesystem::create_directory(dir / "Renders");
        for (const char* name : {"ABCD0001.TGA", "ABCD0002.TGA", "abcd0004.tga", "ABCD4.TGA", "ABCD0008.TGA",
                                 "ABCD0008.5.TGA", "SHOT000-1.TGA", "SHOT0000.TGA", "SHOT0001.TGA", "BLACK.TGA",
                                 "ANIM.IFL", ".ABCD0003.TGA"})
            write_file(dir / "Renders" / name, "frame");
        std::filesystem::create_directory(dir / "Renders" / "ABCD0005.TGA");
    }

    PipedRun scan(std::vector<std::string> args, const std::filesystem::path& cwd) const {
        LaunchOptions options;
        options.cwd = cwd;
        options.args = std::move(args);
        return run_piped(program("listseq"), options, "");
    }

    TempDir dir;
    const std::string lines = "ABCD: 1 to 8.5, 5 frames, missing 3, 5 to 7; more than one file for 4\n"
                              "SHOT: -1 to 1, 3 frames, none missing\n";
};

TEST_F(ListseqScanTest, PrintsOneLinePerSequenceOfTheFolderAndChangesNothing) {
    const auto before = list_dir(dir / "Renders");
    // The folder as named (found ignoring case, typed with either separator,
    // after a "--" as every tool takes one), or the current one.
    for (const auto& [args, cwd] : {std::pair{std::vector<std::string>{"--scan", "renders"}, dir.path()},
                                    std::pair{std::vector<std::string>{"--scan", ".\\RENDERS\\"}, dir.path()},
                                    std::pair{std::vector<std::string>{"--scan", "--", "Renders"}, dir.path()},
                                    std::pair{std::vector<std::string>{"--scan", "--"}, dir / "Renders"},
                                    std::pair{std::vector<std::string>{"--scan"}, dir / "Renders"},
                                    std::pair{std::vector<std::string>{"--scan", (dir / "RENDERS").string()},
                                              std::filesystem::path("/")}}) {
        SCOPED_TRACE(args.back());
        const PipedRun r = scan(args, cwd);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, lines);  // no dialog, no form feed: the lines alone
    }
    EXPECT_EQ(list_dir(dir / "Renders"), before);
}

TEST_F(ListseqScanTest, AFolderWithoutFramesGivesNoLine) {
    std::filesystem::create_directory(dir / "empty");
    write_file(dir / "empty" / "NOTES.TXT", "");
    const PipedRun r = scan({"--scan", "empty"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
}

// On a terminal it asks nothing and clears nothing: the lines stand below
// the shell's own, and it ends without waiting for a key.
TEST_F(ListseqScanTest, OnATerminalItOnlyPrintsTheLines) {
    LaunchOptions options;
    options.cwd = dir / "Renders";
    options.args = {"--scan"};
    auto s = PtySession::start(program("listseq"), options);
    ASSERT_TRUE(s->wait_for_exit()) << s->screen_text();
    EXPECT_EQ(s->exit_code(), 0);
    EXPECT_EQ(s->raw_output().find('\x1b'), std::string::npos);
    EXPECT_EQ(s->screen_rows()[0], "ABCD: 1 to 8.5, 5 frames, missing 3, 5 to 7; more than one file for 4");
    EXPECT_EQ(s->screen_rows()[1], "SHOT: -1 to 1, 3 frames, none missing");
}

TEST_F(ListseqScanTest, AMissingFolderOrASecondOneIsRefused) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--scan", "nowhere"}, 76, "listseq: nowhere: Path not found\n"},
        {{"--scan", "Renders/ABCD0001.TGA"}, 76, "listseq: Renders/ABCD0001.TGA: Path not found\n"},
        {{"--scan", "Renders", "more"},
         2,
         "listseq: --scan takes one folder at most, not 'more' too (see 'listseq --help')\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const PipedRun r = scan(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.output, c.message);
    }
}

// Lines that cannot be written are lost output, said as every run of the
// tool says it, with its exit code 57.
TEST_F(ListseqScanTest, LinesThatCannotBeWrittenAreAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = {"-c", "exec \"$0\" --scan Renders > /dev/full", program("listseq").string()};
    const PipedRun r = run_piped("/bin/sh", options, "");
    EXPECT_EQ(r.exit_code, 57);
    EXPECT_EQ(r.output, "listseq: standard output could not be written: No space left on device\n");
}

}  // namespace
}  // namespace seq::test
