// The harness itself: a small probe program run in the pseudo-terminal and
// on pipes, its screen read back through the terminal emulator.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

const fs::path kProbe = PTY_PROBE;

// The args given here replace any in options, which is a copy, so the caller's own options stay
// unchanged.
std::unique_ptr<PtySession> probe(std::vector<std::string> args, LaunchOptions options = {}) {
    options.args = std::move(args);
    return PtySession::start(kProbe, options);
}

// Ended (gone or a zombie nobody reaped yet) within the deadline.
bool ends_within(pid_t pid, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Opened anew on each pass to get the current state. A process that is gone has no such
        // file, so the read fails.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The program name stands in parentheses and may hold a ')' itself, so the last one is
        // sought. In "42 (a) b) Z 1" the state letter Z follows that one.
        size_t paren = line.rfind(')');
        if (paren != std::string::npos && line.compare(paren, 3, ") Z") == 0) return true;
        // Tested after the look at the process, so even a zero deadline looks once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(5ms);
    }
}

TEST(PtySessionTest, RendersWholeScreenAndCursor) {
    auto s = probe({"paint"});
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 0);
    // Trailing blanks go; UTF-8 text comes back as written, a lone 8-bit
    // byte as the replacement character.
    auto expected = expected_screen({"first line", "", "    at row 3", "caf\xc3\xa9 \xef\xbf\xbd!"});
    // Index 24 is the 25th row, because the rows count from 0.
    expected[24] = "last row";
    EXPECT_EQ(s->screen_rows(), expected);
    EXPECT_EQ(s->cursor_row(), 5);
    EXPECT_EQ(s->cursor_column(), 10);
    EXPECT_TRUE(s->screen_text().starts_with("first line\n\n    at row 3\ncaf\xc3\xa9 \xef\xbf\xbd!\n"));
    EXPECT_TRUE(s->screen_text().ends_with("\n\nlast row"));
    // The raw output keeps the escape sequences. This one moves the cursor to row 3, column 5,
    // which is why the rendered row starts with four blanks.
    EXPECT_NE(s->raw_output().find("\x1b[3;5Hat row 3"), std::string::npos);
}

TEST(PtySessionTest, TypedLineIsReadAndExitCodeKept) {
    auto s = probe({"ask"});
    ASSERT_TRUE(s->wait_for_text("Name? "));
    s->type("hello\r");
    // The typed text appears after the prompt as echo, and the match runs across two rows joined
    // by a line break.
    ASSERT_TRUE(s->wait_for_text("Name? hello\nGot <hello>"));
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 3);
    EXPECT_EQ(s->screen_rows(), expected_screen({"Name? hello", "Got <hello>"}));
    // The cursor counts from 1: two lines are filled, so it stands at the start of the third.
    EXPECT_EQ(s->cursor_row(), 3);
    EXPECT_EQ(s->cursor_column(), 1);
}

TEST(PtySessionTest, AnswersCursorPositionRequest) {
    auto s = probe({"where"});
    ASSERT_TRUE(s->wait_for_text("answer ")) << s->screen_text();
    // A terminal reports its cursor as ESC [ row ; column R, so this is row 7, column 13, with ESC
    // shown as ^[.
    EXPECT_EQ(s->screen_rows()[7], "answer ^[7;13R");
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 0);
}

// Keys typed before the program threw away what was typed ahead are lost;
// once it waits for a key, a key typed arrives.
TEST(PtySessionTest, KeyTypedOnceProgramWaitsArrives) {
    auto s = probe({"flush"});
    ASSERT_TRUE(s->wait_for_text("Hit a key"));
    s->type("early\n");
    // Seeing the prompt is not enough, since the program may show it before discarding early
    // input. Without this wait the x could be discarded as well.
    ASSERT_TRUE(s->wait_until_reading());
    s->type("x\n");
    ASSERT_TRUE(s->wait_for_text("key x")) << s->screen_text();
    ASSERT_TRUE(s->wait_for_exit());
    EXPECT_EQ(s->exit_code(), 0);
}

TEST(PtySessionTest, ChildGetsSizeDirectoryEnvironmentAndOwnTerminal) {
    TempDir dir;
    LaunchOptions options;
    options.cwd = dir.path();
    options.rows = 30;
    options.columns = 100;
    options.env = {{"SEQ_PROBE_VALUE", "set here"}};
    options.unset_env = {"HOME"};
    auto s = probe({"env", "SEQ_PROBE_VALUE", "HOME", "TERM"}, options);
    ASSERT_TRUE(s->wait_for_exit());
    auto rows = s->screen_rows();
    // The screen has as many rows as the options asked for; only the first six are compared below.
    ASSERT_EQ(rows.size(), 30u);
    rows.resize(6);
    // The path is made canonical because a temporary folder may be reached through a link, while a
    // program asking for its current folder gets the resolved path.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "size 30x100", "cwd " + fs::canonical(dir.path()).string(), "tty own",
                        "SEQ_PROBE_VALUE=set here", "HOME=(unset)", "TERM=xterm"}));
}

TEST(PtySessionTest, SignalEndIsReportedAndMissingTextIsNotFound) {
    auto s = probe({"signal"});
    ASSERT_TRUE(s->wait_for_exit());
    // An end by signal is given as 128 plus the signal number, as shells do: SIGTERM is 15, so
    // 143.
    EXPECT_EQ(s->exit_code(), 128 + SIGTERM);
    EXPECT_TRUE(s->wait_for_text("going"));
    EXPECT_FALSE(s->wait_for_text("never shown", 2s));
}

TEST(PtySessionTest, RunningProgramIsNotEndedAndDeadlineHolds) {
    auto s = probe({"hang"});
    ASSERT_TRUE(s->wait_for_text("waiting"));
    EXPECT_FALSE(s->wait_for_exit(100ms));
    EXPECT_FALSE(s->wait_until_reading(100ms));
    // -1 stands for a program that has not ended, so it cannot be mistaken for a real exit code.
    EXPECT_EQ(s->exit_code(), -1);
}

TEST(PtySessionTest, EndKillsTheProgramAndWhatItStarted) {
    TempDir dir;
    // Zeros remain if the file holds no numbers, and the checks below then stop the test. Without
    // them ends_within(0) would find no /proc/0 and report success.
    pid_t pids[2] = {0, 0};
    {
        auto s = probe({"family", (dir / "pids").string()});
        ASSERT_TRUE(s->wait_for_text("started"));
        std::istringstream(read_file(dir / "pids")) >> pids[0] >> pids[1];
        ASSERT_GT(pids[0], 0);
        ASSERT_GT(pids[1], 0);
    }
    // The session was destroyed at the end of the block. A killed process may take a moment to go,
    // hence the deadline.
    EXPECT_TRUE(ends_within(pids[0], 5s));
    EXPECT_TRUE(ends_within(pids[1], 5s));
}

TEST(PtySessionTest, MissingProgramIsReported) {
    std::unique_ptr<PtySession> s;
    // The macro passes only if the statement reports exactly one non-fatal failure with this text.
    // The variable s is declared outside because the statement runs in a scope of its own.
    EXPECT_NONFATAL_FAILURE(s = PtySession::start("/nonexistent/seq-probe", {}), "cannot run");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_exit());
    // 127 is the code shells use for a command not found.
    EXPECT_EQ(s->exit_code(), 127);
}

TEST(RunPipedTest, CapturesBothStreamsAndExitCode) {
    TempDir dir;
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = {"-c", "read a; read b; echo \"got $a $b\"; echo err >&2; pwd; exit 5"};
    PipedRun run = run_piped("/bin/sh", options, "one\ntwo\n");
    EXPECT_EQ(run.exit_code, 5);
    // Standard error lands between the two pieces of standard output, so both streams share one
    // output in the order written.
    EXPECT_EQ(run.output, "got one two\nerr\n" + fs::canonical(dir.path()).string() + "\n");
}

TEST(RunPipedTest, LargeInputAndOutputDoNotDeadlock) {
    LaunchOptions options;
    options.args = {"-c", "cat; exit 0"};
    // 1 << 20 is 1048576 bytes, more than a pipe holds by default. If all input were written
    // before any output was read, cat would block on its output and both sides would wait forever.
    std::string input(1 << 20, 'x');
    PipedRun run = run_piped("/bin/sh", options, input);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, input);
}

TEST(RunPipedTest, DeadlineKillsAProgramThatHangs) {
    LaunchOptions options;
    options.args = {"hang"};
    PipedRun run = run_piped(kProbe, options, "", 300ms);
    EXPECT_EQ(run.exit_code, 128 + SIGKILL);
    // What the program wrote before it was killed is still returned.
    EXPECT_EQ(run.output, "waiting\n");
}

TEST(RunPipedTest, MissingProgramIsReported) {
    PipedRun run;
    EXPECT_NONFATAL_FAILURE(run = run_piped("/nonexistent/seq-probe", {}, ""), "cannot run");
    EXPECT_EQ(run.exit_code, 127);
}

TEST(TempDirTest, HoldsFilesAndIsRemovedWithEverythingInIt) {
    fs::path kept;
    {
        TempDir dir;
        // The path is copied so that it can be tested after dir is gone.
        kept = dir.path();
        EXPECT_TRUE(kept.filename().string().starts_with("seqtest-"));
        EXPECT_TRUE(fs::is_directory(kept));
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once.
        write_file(dir / "B.TGA", std::string("\0\x01\xff", 3));
        write_file(dir / "a.ifl", "x\r\n");
        fs::create_directory(dir / "locked");
        write_file(dir / "locked" / "inside", "1");
        // A folder the test left without write or search permission.
        chmod((dir / "locked").c_str(), 0500);
        // Upper case sorts before lower case in byte order, and the folder is listed by name
        // without its contents.
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"B.TGA", "a.ifl", "locked"}));
        EXPECT_EQ(read_file(dir / "B.TGA"), std::string("\0\x01\xff", 3));
    }
    // Removing the inner file needs write permission on its folder, which mode 0500 withholds from
    // an ordinary user, so the clean-up has to cope with that.
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDirTest, MissingFileIsAFailureNotAnEmptyFile) {
    TempDir dir;
    // If a missing file merely read as empty, a test expecting empty contents would pass without
    // the file.
    EXPECT_NONFATAL_FAILURE(read_file(dir / "absent"), "cannot read");
}

}  // namespace
}  // namespace seq::test
