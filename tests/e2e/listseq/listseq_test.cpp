// LISTSEQ run for real: in a pseudo-terminal with its screen rendered by a
// terminal emulator, and on pipes.
#include <gtest/gtest.h>


#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

std::vector<std::string> with_title(const std::vector<std::string>& rows) {
    return concat(title_rows("                             LISTSEQ",
                             "           Creates IFL File for Sequential Targa Images.", 4),
                  rows);
}

class ListseqTest : public ::testing::Test {
protected:
    std::unique_ptr<PtySession> start() {
        LaunchOptions options;
        options.cwd = dir.path();
        return PtySession::start(program("listseq"), options);
    }

    TempDir dir;
};

TEST_F(ListseqTest, WritesTheListAndReportsIt) {
    auto s = start();
    answer(*s, "Created ?", "anim");
    answer(*s, "(Four Letters) ?", "ABCD");
    answer(*s, "Starting #?", "1");
    ASSERT_TRUE(s->wait_for_text("Ending #?"));
    EXPECT_EQ(s->screen_rows(), expected_screen(with_title({
                                    "     Enter Name for IFL File You Want Created ? anim",
                                    "     Enter Targa Image Name (Four Letters) ? ABCD",
                                    "",
                                    "     Enter Image Starting #? 1",
                                    "     Enter Image Ending #?",
                                })));
    s->type("3\r");
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 0);
    // The list name shows as typed; the file takes the upper-case name.
    EXPECT_EQ(s->screen_rows(), expected_screen({"", "                   FILE: anim.IFL CREATED"}));
    EXPECT_EQ(read_file(dir / "ANIM.IFL"), "ABCD0001.TGA\r\nABCD0002.TGA\r\nABCD0003.TGA\r\n");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"ANIM.IFL"});
}

TEST_F(ListseqTest, AnswerThatIsNoNumberIsAskedAgain) {
    auto s = start();
    answer(*s, "Created ?", "ANIM");
    answer(*s, "(Four Letters) ?", "ABCD");
    answer(*s, "Starting #?", "12abc");
    ASSERT_TRUE(s->wait_for_text("Redo from start"));
    ASSERT_TRUE(s->wait_for_text("Redo from start\n     Enter Image Starting #?"));
    EXPECT_EQ(s->screen_rows(), expected_screen(with_title({
                                    "     Enter Name for IFL File You Want Created ? ANIM",
                                    "     Enter Targa Image Name (Four Letters) ? ABCD",
                                    "",
                                    "     Enter Image Starting #? 12abc",
                                    "",
                                    "Redo from start",
                                    "     Enter Image Starting #?",
                                })));
    s->type("998\r");
    answer(*s, "Ending #?", "1001");
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 0);
    EXPECT_EQ(read_file(dir / "ANIM.IFL"), "ABCD0998.TGA\r\nABCD0999.TGA\r\nABCD1000.TGA\r\nABCD1001.TGA\r\n");
}

TEST_F(ListseqTest, UnusableListNameStopsWithBadFileName) {
    auto s = start();
    answer(*s, "Created ?", "ANIMATION1");
    answer(*s, "(Four Letters) ?", "ABCD");
    answer(*s, "Starting #?", "1");
    answer(*s, "Ending #?", "3");
    ASSERT_TRUE(s->wait_for_text("Hit any key to return to system"));
    auto rows = s->screen_rows();
    EXPECT_TRUE(is_report_line(rows[20], "Bad file name", "LISTSEQ")) << rows[20];
    rows[20] = "REPORT";
    EXPECT_EQ(rows, expected_screen(with_title({
                        "     Enter Name for IFL File You Want Created ? ANIMATION1",
                        "     Enter Targa Image Name (Four Letters) ? ABCD",
                        "",
                        "     Enter Image Starting #? 1",
                        "     Enter Image Ending #? 3",
                        "",
                        "",
                        "REPORT",
                        "",
                        "Hit any key to return to system",
                    })));
    // Keys typed before the prompt waits are discarded on purpose.
    ASSERT_TRUE(s->wait_until_reading());
    s->type("x");
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 64);
    EXPECT_TRUE(list_dir(dir.path()).empty());
    // Below the closing prompt, once the terminal has its scroll region and
    // its mode back, the stop names the file on standard error.
    const std::string line = "listseq: ANIMATION1.IFL: Bad file name";
    EXPECT_EQ(s->screen_rows()[23], line);
    const std::string& raw = s->raw_output();
    EXPECT_TRUE(raw.ends_with(line + "\r\n"));
    EXPECT_LT(raw.rfind("\033[r"), raw.rfind(line));
}

// Piped answers: the answers are echoed, each screen clearing is a form
// feed, and the exit code tells a failed run from a good one.
TEST_F(ListseqTest, PipedRunsEchoAnswersAndReportByExitCode) {
    LaunchOptions options;
    options.cwd = dir.path();
    write_file(dir / "ANIM.IFL", "old contents\r\n");
    PipedRun good = run_piped(program("listseq"), options, "anim\nABCD\n5\n3\n");
    EXPECT_EQ(good.exit_code, 0);
    EXPECT_EQ(good.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(good.output.front(), '\f');
    EXPECT_NE(good.output.find("     Enter Image Starting #? 5\n"), std::string::npos) << good.output;
    EXPECT_TRUE(good.output.ends_with("\f\n                   FILE: anim.IFL CREATED \n")) << good.output;
    // A range without passes still empties an older list.
    EXPECT_EQ(read_file(dir / "ANIM.IFL"), "");

    // A list name with its own extension, or none at all, is refused
    // before any file is made.
    for (std::string_view name : {"ANIM.TXT", ""}) {
        PipedRun bad = run_piped(program("listseq"), options, std::string(name) + "\nABCD\n1\n3\n");
        EXPECT_EQ(bad.exit_code, 64) << name;
        EXPECT_TRUE(has_report_line(bad.output, "Bad file name", "LISTSEQ")) << bad.output;
        EXPECT_EQ(bad.output.find("Hit any key"), std::string::npos);
        EXPECT_TRUE(bad.output.ends_with("\nlistseq: " + std::string(name) + ".IFL: Bad file name\n"))
            << bad.output;
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"ANIM.IFL"});

    PipedRun cut = run_piped(program("listseq"), options, "ANIM\nABCD\n");
    EXPECT_EQ(cut.exit_code, 62);
    EXPECT_TRUE(has_report_line(cut.output, "Input past end of file", "LISTSEQ")) << cut.output;
    EXPECT_TRUE(cut.output.ends_with("\nlistseq: standard input: Input past end of file\n")) << cut.output;
}

// Standard output on a full disk: the run's file work is done as asked,
// and the end says on standard error that the output was lost, with exit
// code 57 ("Device I/O error") unless an error stop's own code applies.
TEST_F(ListseqTest, OutputThatCannotBeWrittenIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    struct Case {
        std::string answers;
        int exit_code;
        std::string output;  // standard error alone
        std::string list;    // what ANIM.IFL holds afterwards ("": not made)
    } cases[] = {
        {"ANIM\nABCD\n1\n2\n", 57,
         "listseq: standard output could not be written: No space left on device\n",
         "ABCD0001.TGA\r\nABCD0002.TGA\r\n"},
        {"ANIM\nABCD\n", 62,
         "listseq: standard input: Input past end of file\n"
         "listseq: standard output could not be written: No space left on device\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        TempDir folder;
        LaunchOptions options;
        options.cwd = folder.path();
        options.args = {"-c", "exec \"$0\" > /dev/full", program("listseq").string()};
        const PipedRun run = run_piped("/bin/sh", options, c.answers);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.output, c.output);
        if (c.list.empty()) {
            EXPECT_TRUE(list_dir(folder.path()).empty());
        } else {
            EXPECT_EQ(read_file(folder / "ANIM.IFL"), c.list);
        }
    }
}

// Frame names as they stand: fractions, negative numbers and a prefix kept
// in its case go into the list unchanged.
TEST_F(ListseqTest, ListHoldsFrameNamesAsComputed) {
    LaunchOptions options;
    options.cwd = dir.path();
    struct Case {
        std::string answers;
        std::string list;
    } cases[] = {
        {"A\nabcd\n1.5\n3\n", "abcd0001.5.TGA\r\nabcd0002.5.TGA\r\n"},
        {"A\nABCD\n-2\n0\n", "ABCD000-2.TGA\r\nABCD000-1.TGA\r\nABCD0000.TGA\r\n"},
        {"A\nABCDE\n7\n7\n", "ABCDE0007.TGA\r\n"},
    };
    for (const Case& c : cases) {
        PipedRun run = run_piped(program("listseq"), options, c.answers);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(read_file(dir / "A.IFL"), c.list) << c.answers;
    }
}

}  // namespace
}  // namespace seq::test
