// The console's screen in a real terminal: the driver program runs in a
// pseudo-terminal and its screen is read back through a terminal emulator.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace seq::test {
namespace {

const std::filesystem::path driver = CONSOLE_DRIVER;

constexpr const char* left = "\x1b[D";
constexpr const char* right = "\x1b[C";
constexpr const char* home = "\x1b[H";
constexpr const char* end = "\x1b[F";
constexpr const char* insert = "\x1b[2~";
constexpr const char* del = "\x1b[3~";
constexpr const char* ctrl_end = "\x1b[1;5F";
constexpr const char* ctrl_left = "\x1b[1;5D";
constexpr const char* reset_scroll_region = "\x1b" "7\x1b[r\x1b" "8";

struct Run {
    TempDir dir;
    std::unique_ptr<PtySession> session;
    PtySession* operator->() { return session.get(); }
};

std::unique_ptr<Run> start(std::string scenario, int columns = 80) {
    auto run = std::make_unique<Run>();
    LaunchOptions options;
    options.args = {std::move(scenario)};
    options.cwd = run->dir.path();
    options.columns = columns;
    run->session = PtySession::start(driver, options);
    return run;
}

// Waits until one row (0-based) reads exactly `text`.
bool wait_for_row(PtySession& s, std::size_t row, const std::string& text, std::chrono::milliseconds deadline = 10s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto rows = s.screen_rows();
        if (row < rows.size() && rows[row] == text) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// The rows a sequence of lines fills at a width, the last `text_rows` of
// them as the text area shows them after scrolling; the last row empty.
std::vector<std::string> text_area(const std::vector<std::string>& lines, int total_rows = 25, std::size_t width = 80) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        if (line.empty()) rows.emplace_back();
        for (std::size_t i = 0; i < line.size(); i += width) rows.push_back(line.substr(i, width));
    }
    const std::size_t shown = static_cast<std::size_t>(total_rows - 1);
    if (rows.size() > shown) rows.erase(rows.begin(), rows.end() - static_cast<long>(shown));
    rows.resize(static_cast<std::size_t>(total_rows));
    return rows;
}

// The closing prompt throws away keys typed ahead; a key typed once the
// program waits ends it.
void press_a_key_to_end(PtySession& s) {
    ASSERT_TRUE(s.wait_until_reading());
    s.type("x");
    ASSERT_TRUE(s.wait_for_exit());
}

TEST(ConsoleScreen, QuestionsRedoFromStartAndOverflow) {
    auto run = start("dialog");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Name? "));
    s.type("AB,CD\r");
    ASSERT_TRUE(wait_for_row(s, 4, "Name?"));
    s.type("   ABCD   \r");
    ASSERT_TRUE(s.wait_for_text("Number? "));
    s.type("1E40\r");
    ASSERT_TRUE(wait_for_row(s, 10, "Number?"));
    s.type("12abc\r");
    ASSERT_TRUE(wait_for_row(s, 13, "Number?"));
    s.type(" -3 \r");
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen_rows(), expected_screen({"TITLE", "Name? AB,CD", "", "Redo from start", "Name?    ABCD",
                                                "TEXT [ABCD]", "Number? 1E40", "", "Overflow", "Redo from start",
                                                "Number? 12abc", "", "Redo from start", "Number?  -3", "NUMBER-3"}));
    EXPECT_EQ(s.cursor_row(), 16);
    EXPECT_EQ(s.cursor_column(), 1);
    // The program end closes the files and shows nothing more.
    EXPECT_TRUE(std::filesystem::exists(run->dir / "closed.txt"));
    EXPECT_EQ(s.raw_output().find("Hit any key"), std::string::npos);
}

TEST(ConsoleScreen, AnswerLineEditingKeys) {
    auto run = start("dialog");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Name? "));
    // Overwrite, then insert until the next movement; the quit and suspend
    // keys are no keys of the answer line.
    s.type(std::string("ABCD") + left + left + insert + "XY" + "\x1c\x1a" + home + "Z");
    ASSERT_TRUE(wait_for_row(s, 1, "Name? ZBXYCD"));
    EXPECT_EQ(s.cursor_column(), 8);
    s.type(std::string(end) + "\x7f" + ctrl_left + "Q\r");
    ASSERT_TRUE(s.wait_for_text("TEXT [QBXYC]"));
    EXPECT_EQ(s.screen_rows()[1], "Name? QBXYC");

    ASSERT_TRUE(s.wait_for_text("Number? "));
    // Esc alone erases the whole answer (it is told from a key sequence by
    // the pause after it, so the next keys wait for the screen).
    s.type("999");
    ASSERT_TRUE(wait_for_row(s, 3, "Number? 999"));
    s.type("\x1b");
    ASSERT_TRUE(wait_for_row(s, 3, "Number?"));
    s.type(std::string("1234") + home + right + del);
    ASSERT_TRUE(wait_for_row(s, 3, "Number? 134")) << s.screen_text();
    s.type(std::string(right) + ctrl_end);
    ASSERT_TRUE(wait_for_row(s, 3, "Number? 13"));
    EXPECT_EQ(s.cursor_column(), 11);
    s.type("\r");
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.screen_rows()[4], "NUMBER 13");
}

TEST(ConsoleScreen, FitRuleAndFullRows) {
    auto run = start("fit");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen_rows(),
              expected_screen({std::string(60, 'a'), std::string(30, 'b') + std::string(30, 'c'), std::string(80, 'd'),
                               std::string(80, 'e'), "f", " 1  10  100 -1  1.5", std::string(80, 'g'),
                               std::string(20, 'g'), "", "end"}));
    EXPECT_EQ(s.cursor_row(), 11);
}

TEST(ConsoleScreen, LineWidthIsTheTerminalsWidth) {
    auto run = start("fit", 100);
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    // 100 columns: a and b share a row, e and f too; the g row is exactly
    // full, so its line end leaves no empty row.
    EXPECT_EQ(s.screen_rows(),
              expected_screen({std::string(60, 'a') + std::string(30, 'b'), std::string(30, 'c'), std::string(80, 'd'),
                               std::string(80, 'e') + "f", " 1  10  100 -1  1.5", std::string(100, 'g'), "",
                               "end"}));
}

TEST(ConsoleScreen, TextAreaScrollsAndTheLastRowStaysFree) {
    auto run = start("scroll");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    std::vector<std::string> lines;
    for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
    lines.push_back("last");
    EXPECT_EQ(s.screen_rows(), text_area(lines));
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.cursor_column(), 5);
    // The region is set at the start and reset at the end, with the cursor
    // kept where it is.
    EXPECT_NE(s.raw_output().find("\x1b[1;24r"), std::string::npos);
    EXPECT_TRUE(s.raw_output().ends_with(reset_scroll_region));
}

TEST(ConsoleScreen, LongAnswerWrapsScrollsAndIsEditedInPlace) {
    auto run = start("bottom");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Long? "));
    std::string answer;
    for (int i = 0; i < 200; ++i) answer += static_cast<char>('0' + i % 10);
    s.type(answer);
    // 6 + 200 characters from row 23 need a third row: the text area
    // scrolled once and the answer starts on row 22.
    ASSERT_TRUE(wait_for_row(s, 23, answer.substr(154)));
    EXPECT_EQ(s.screen_rows()[21], "Long? " + answer.substr(0, 74));
    EXPECT_EQ(s.screen_rows()[20], "line 22");
    s.type(std::string(home) + "Z");
    answer[0] = 'Z';
    ASSERT_TRUE(wait_for_row(s, 21, "Long? " + answer.substr(0, 74)));
    EXPECT_EQ(s.cursor_row(), 22);
    EXPECT_EQ(s.cursor_column(), 8);
    s.type("\r");
    ASSERT_TRUE(s.wait_for_exit());
    std::vector<std::string> lines;
    for (int i = 1; i <= 22; ++i) lines.push_back("line " + std::to_string(i));
    lines.push_back("Long? " + answer);
    lines.push_back("GOT 200 [" + answer + "]");
    lines.push_back("");
    EXPECT_EQ(s.screen_rows(), text_area(lines));
}

TEST(ConsoleScreen, AKeyBeyond255CharactersBeeps) {
    auto run = start("bottom");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Long? "));
    s.type(std::string(255, 'k') + "LMNOP\r");
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(std::count(s.raw_output().begin(), s.raw_output().end(), '\a'), 5);
    std::vector<std::string> lines;
    for (int i = 1; i <= 22; ++i) lines.push_back("line " + std::to_string(i));
    lines.push_back("Long? " + std::string(255, 'k'));
    lines.push_back("GOT 255 [" + std::string(255, 'k') + "]");
    lines.push_back("");
    EXPECT_EQ(s.screen_rows(), text_area(lines));
}

TEST(ConsoleScreen, AnswerThatFillsTheRowLeavesNoEmptyRow) {
    {
        auto run = start("dialog");
        PtySession& s = *run->session;
        ASSERT_TRUE(s.wait_for_text("Name? "));
        s.type(std::string(74, 'n') + "\r");
        ASSERT_TRUE(s.wait_for_text("Number? "));
        EXPECT_EQ(s.screen_rows()[2], "TEXT [" + std::string(74, 'n'));
    }
    // The prompt itself fills the row: the answer starts on the next one,
    // and a line end from the full row moves down once.
    struct Case {
        std::string keys, row2, row3;
    };
    for (const Case& c : {Case{"AB\r", "AB", "GOT [AB]"}, Case{"\r", "GOT []", ""}}) {
        auto run = start("full-prompt");
        PtySession& s = *run->session;
        ASSERT_TRUE(s.wait_for_text("p? "));
        s.type(c.keys);
        ASSERT_TRUE(s.wait_for_exit());
        const auto rows = s.screen_rows();
        EXPECT_EQ(rows[0], std::string(78, 'p') + "?") << c.keys;
        EXPECT_EQ(rows[1], c.row2) << c.keys;
        EXPECT_EQ(rows[2], c.row3) << c.keys;
    }
    // An answer erased there ends like the empty one.
    auto run = start("full-prompt");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("p? "));
    s.type("AB");
    ASSERT_TRUE(wait_for_row(s, 1, "AB"));
    s.type("\x1b");
    ASSERT_TRUE(wait_for_row(s, 1, ""));
    s.type("\r");
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.screen_rows()[1], "GOT []");
}

TEST(ConsoleScreen, ErrorStopReportAndClosingPrompt) {
    auto run = start("error");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system"));
    const auto rows = s.screen_rows();
    EXPECT_EQ(rows[0], "half a row");
    EXPECT_TRUE(is_report_line(rows[1], "File not found", "DRIVER") && rows[1].ends_with(":0003")) << rows[1];
    EXPECT_EQ(rows[2], "");
    EXPECT_EQ(rows[3], "Hit any key to return to system");
    // Files are closed before the prompt waits.
    EXPECT_TRUE(std::filesystem::exists(run->dir / "closed.txt"));
    press_a_key_to_end(s);
    EXPECT_EQ(s.exit_code(), 53);
    // The key is not shown; the line is ended.
    EXPECT_EQ(s.screen_rows()[3], "Hit any key to return to system");
    EXPECT_EQ(s.cursor_row(), 5);
    EXPECT_EQ(s.cursor_column(), 1);
}

TEST(ConsoleScreen, CtrlBreakWhileBusyIsABreakStop) {
    auto run = start("busy");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("working"));
    s.type("\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system"));
    EXPECT_EQ(s.screen_rows(), expected_screen({"working", "*Break*", "Hit any key to return to system"}));
    EXPECT_TRUE(std::filesystem::exists(run->dir / "closed.txt"));
    press_a_key_to_end(s);
    EXPECT_EQ(s.exit_code(), 130);
}

TEST(ConsoleScreen, CtrlCInAnAnswerLineBreaksAfterTheTypedCharacters) {
    auto run = start("dialog");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Name? "));
    s.type(std::string("ABC") + left + left);
    ASSERT_TRUE(s.wait_until_reading());
    s.type("\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system"));
    EXPECT_EQ(s.screen_rows(), expected_screen({"TITLE", "Name? ABC*Break*", "Hit any key to return to system"}));
    press_a_key_to_end(s);
    EXPECT_EQ(s.exit_code(), 130);
}

TEST(ConsoleScreen, ChildProgramWritesWhereTheToolStoodAndTheToolGoesOnBelow) {
    auto run = start("child");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen_rows(), expected_screen({"before", "child line", "back"}));
}

// The child gets the Ctrl+C and ends by it; the tool, which waited on,
// takes the break stop at its next step, so one Ctrl+C ends the whole run.
TEST(ConsoleScreen, ACtrlCWhileAChildRunsEndsTheRunOnceTheChildHasEnded) {
    auto run = start("child-interrupt");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system")) << s.screen_text();
    press_a_key_to_end(s);
    EXPECT_EQ(s.exit_code(), 130);
    EXPECT_EQ(s.screen_rows(), expected_screen({"before", "back", "*Break*", "Hit any key to return to system"}));
}

TEST(ConsoleScreen, ChildThatLeavesTheCursorOnTheLastRow) {
    auto run = start("child-bottom");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    // One line end from below the text area scrolls it and lands on its
    // last row, where "back" is shown (and its own line end scrolls once
    // more); the last row itself is outside the scroll.
    auto expected = expected_screen({});
    expected[22] = "back";
    expected[24] = "bottom";
    EXPECT_EQ(s.screen_rows(), expected);
}

// Stopped at a question (Ctrl+Z, or a stop sent from elsewhere) and
// continued by a shell that gave the terminal its own line mode meanwhile:
// the answer is still edited by the tool, not echoed twice by the terminal.
TEST(ConsoleScreen, AfterAStopAndContinueTheAnswerLineEditsAgain) {
    auto run = start("dialog");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_text("Name? "));
    ASSERT_TRUE(s.wait_until_reading());
    ASSERT_EQ(::kill(s.pid(), SIGTSTP), 0);
    // Stopped, the tool has put the terminal back.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!s.in_line_mode() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(s.in_line_mode());
    s.set_line_mode();
    ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
    while (s.in_line_mode() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(s.in_line_mode());
    s.type("AB\x1b[DX\r");  // Left, then X over the B
    ASSERT_TRUE(s.wait_for_text("TEXT [AX]")) << s.screen_text();
    const auto rows = s.screen_rows();
    EXPECT_EQ(rows[1], "Name? AX");
}

// An uncaught failure (here a failed allocation) ends the tool by abort,
// with the terminal put back as it found it.
TEST(ConsoleScreen, AnAbortPutsTheTerminalBack) {
    auto run = start("out-of-memory");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.exit_code(), 128 + SIGABRT);
    EXPECT_TRUE(s.raw_output().ends_with(reset_scroll_region)) << s.raw_output();
    EXPECT_TRUE(s.in_line_mode());
}

TEST(ConsoleScreen, TerminationSignalPutsTheTerminalBack) {
    auto run = start("terminated");
    PtySession& s = *run->session;
    ASSERT_TRUE(s.wait_for_exit());
    EXPECT_EQ(s.exit_code(), 128 + SIGTERM);
    EXPECT_TRUE(s.raw_output().ends_with(reset_scroll_region));
    EXPECT_EQ(s.screen_rows()[0], "about to end");
}

}  // namespace
}  // namespace seq::test
