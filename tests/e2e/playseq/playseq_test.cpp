// PLAYSEQ end to end: the tool in a real pseudo-terminal, the interpreter
// beside it starting the real viewer once per frame, the viewer drawing on
// a real board of the test's own.
//
// Which frames were shown, and in which order, is read from the board
// itself: its monitor counts the viewer runs that opened it, and every frame
// is stored a few columns and a row further than the one before, so each
// run leaves a visible trace that a later one only partly covers. The last
// snapshot must then equal, pixel for pixel, those frame files drawn in the
// expected order on a black board.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <thread>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/playseq/board_pictures.h"
#include "tests/support/report_line.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

constexpr int board_width = 64;
constexpr int board_height = 32;
constexpr int frame_width = 24;
constexpr int frame_height = 16;

const std::vector<std::string> title_block =
    title_rows("                            PLAYSEQ", "           Sequentially Displays 3D Studio Targa Images.", 4);

// The screen the tool leaves: two blank rows, then the summary line.
std::vector<std::string> summary_screen(const std::string& summary_line) {
    return expected_screen({"", "", summary_line});
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Answers {
    std::string prefix;
    std::string first;
    std::string last;
    std::string step;
};

class PlayseqTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.ready()) << board.log(); }

    // Writes the picture framegen paints for `picture` under `file_name`,
    // with column x and row y as its stored lower-left corner.
    void put_frame(const std::string& file_name, int picture, int x, int y) {
        LaunchOptions options;
        options.args = {"--dir",   dir.path().string(), "--name",   file_name,
                        "--first", std::to_string(picture), "--count", "1",
                        "--width", std::to_string(frame_width), "--height", std::to_string(frame_height),
                        "--bits",  "24"};
        const PipedRun run = run_piped(program("framegen"), options, "");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::string bytes = read_file(dir / file_name);
        ASSERT_GE(bytes.size(), 18u);
        bytes[8] = static_cast<char>(x);
        bytes[10] = static_cast<char>(y);
        write_file(dir / file_name, bytes);
    }

    // ABCD + four-digit number + ".TGA" for each number, each one 4 columns
    // right of and 1 row above `base`'s place per frame number past it.
    void put_sequence(const std::vector<int>& numbers, int base) {
        for (int n : numbers) {
            char name[32];
            std::snprintf(name, sizeof name, "ABCD%04d.TGA", n);
            put_frame(name, n, 4 * (n - base), n - base);
        }
    }

    std::vector<TargaFrame> frames(const std::vector<std::string>& names) {
        std::vector<TargaFrame> out;
        for (const std::string& name : names) {
            auto frame = read_plain_targa(dir / name);
            EXPECT_TRUE(frame) << name;
            if (frame) out.push_back(*frame);
        }
        return out;
    }

    // COMSPEC is taken out so that the interpreter beside the tool runs; the
    // board is this test's own.
    std::unique_ptr<PtySession> start(std::optional<std::filesystem::path> socket = std::nullopt,
                                      std::vector<int> ignored_signals = {}) {
        LaunchOptions options;
        options.cwd = dir.path();
        options.ignored_signals = std::move(ignored_signals);
        options.unset_env = {"COMSPEC"};
        options.env["TARGPLUS"] = socket ? socket->string() : board.socket_path().string();
        return PtySession::start(program("playseq"), options);
    }

    // The four answers typed, each once its prompt waits; the last one is
    // left to the caller when `type_step` is false.
    static void answer_dialog(PtySession& s, const Answers& a, bool type_step = true) {
        answer(s, "Four Letters of the File ? ", a.prefix);
        answer(s, "Starting Frame to View ? ", a.first);
        answer(s, "Ending Frame to View ? ", a.last);
        if (type_step) answer(s, "nth Frame Value ? ", a.step);
    }

    // A whole run to its normal end.
    std::unique_ptr<PtySession> play(const Answers& a, int exit_code = 0) {
        auto s = start();
        answer_dialog(*s, a);
        EXPECT_TRUE(s->wait_for_exit(20s)) << s->screen_text();
        EXPECT_EQ(s->exit_code(), exit_code);
        return s;
    }

    void expect_board_shows(const std::vector<std::string>& names_in_order) {
        const auto shown = board.final_snapshot();
        ASSERT_TRUE(shown) << "no snapshot; board log:\n" << board.log();
        EXPECT_EQ(picture_differences(board_after(board_width, board_height, frames(names_in_order)), *shown), "");
    }

    TempDir dir;
    BoardServer board{dir.path(), {.width = board_width, .height = board_height, .bits = 32, .monitor = true}};
};

// Frames 1, 5 and 9 of ten; the dialog and the final screen whole.
TEST_F(PlayseqTest, StepOfFourShowsEveryFourthFrame) {
    put_sequence({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1);
    auto s = start();
    answer_dialog(*s, {"ABCD", "1", "10", ""}, false);
    ASSERT_TRUE(s->wait_for_text("nth Frame Value ? "));
    EXPECT_EQ(s->screen_rows(), expected_screen(concat(title_block, {
                                    "           Enter the First Four Letters of the File ? ABCD",
                                    "",
                                    "           Enter the Starting Frame to View ? 1",
                                    "           Enter the Ending Frame to View ? 10",
                                    "           Enter nth Frame Value ?",
                                })));
    s->type("4\r");
    ASSERT_TRUE(s->wait_for_exit(20s)) << s->screen_text();
    EXPECT_EQ(s->exit_code(), 0);
    EXPECT_EQ(s->screen_rows(), summary_screen(" VIEWING OF ABCD FRAMES  1  TO  10  COMPLETED."));
    EXPECT_EQ(s->cursor_row(), 4);
    EXPECT_EQ(s->cursor_column(), 1);
    EXPECT_EQ(count_of(s->raw_output(), "Error Reading File"), 0u);

    EXPECT_EQ(board.frames_counted(), 3);
    expect_board_shows({"ABCD0001.TGA", "ABCD0005.TGA", "ABCD0009.TGA"});
}

// 10, 7, 4, 1: the summary keeps the numbers as typed.
TEST_F(PlayseqTest, NegativeStepPlaysBackwards) {
    put_sequence({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1);
    auto s = play({"ABCD", "10", "1", "-3"});
    EXPECT_EQ(s->screen_rows(), summary_screen(" VIEWING OF ABCD FRAMES  10  TO  1  COMPLETED."));

    EXPECT_EQ(board.frames_counted(), 4);
    expect_board_shows({"ABCD0010.TGA", "ABCD0007.TGA", "ABCD0004.TGA", "ABCD0001.TGA"});
}

TEST_F(PlayseqTest, StepLargerThanTheRangeShowsTheFirstFrameOnly) {
    put_sequence({1, 2, 3}, 1);
    auto s = play({"ABCD", "1", "3", "5"});
    EXPECT_EQ(s->screen_rows(), summary_screen(" VIEWING OF ABCD FRAMES  1  TO  3  COMPLETED."));

    EXPECT_EQ(board.frames_counted(), 1);
    expect_board_shows({"ABCD0001.TGA"});
}

// 1, 1.5, 2: the middle name holds a dot, so the viewer opens ABCD0001.5 as
// it stands. No ABCD0001.5.tga exists: had anything added an extension, that
// run would have failed and left no trace on the board.
TEST_F(PlayseqTest, FractionalStepPassesTheNameWithItsDot) {
    put_frame("ABCD0001.TGA", 1, 0, 0);
    put_frame("ABCD0001.5", 15, 8, 3);
    put_frame("ABCD0002.TGA", 2, 16, 6);
    auto s = play({"ABCD", "1", "2", ".5"});
    EXPECT_EQ(s->screen_rows(), summary_screen(" VIEWING OF ABCD FRAMES  1  TO  2  COMPLETED."));
    EXPECT_EQ(count_of(s->raw_output(), "Error Reading File"), 0u);

    EXPECT_EQ(board.frames_counted(), 3);
    expect_board_shows({"ABCD0001.TGA", "ABCD0001.5", "ABCD0002.TGA"});
}

// A frame cut short on disk is drawn as far as it goes, but the viewer
// says so and ends with 1: the run counts it as failed, not as shown.
TEST_F(PlayseqTest, FrameThatEndsEarlyCountsAsFailed) {
    put_sequence({1, 2, 3}, 1);
    const std::string whole = read_file(dir / "ABCD0002.TGA");
    write_file(dir / "ABCD0002.TGA", whole.substr(0, whole.size() / 2));
    auto s = play({"ABCD", "1", "3", "1"}, 1);
    EXPECT_EQ(s->screen_rows(), expected_screen({"", "", " VIEWING OF ABCD FRAMES  1  TO  3  COMPLETED.",
                                                 "1 of 3 frame commands failed; the first: PICLOAD ABCD0002"}));
    EXPECT_EQ(count_of(s->raw_output(), "Error Reading File"), 1u);
    EXPECT_EQ(count_of(s->raw_output(), "picload: ABCD0002.tga: ends early: "), 1u);
}

// 8 to 12 across the pad limit, frame 10 missing: the viewer reports it in
// its own words and the tool goes on with 11 and 12.
// The viewer's message is wiped by the next screen clearing, so the run
// says after its summary that a frame failed, and ends with exit code 1.
TEST_F(PlayseqTest, MissingFrameIsReportedAndTheNextOneStillPlays) {
    put_sequence({8, 9, 11, 12}, 8);
    auto s = play({"ABCD", "8", "12", "1"}, 1);
    EXPECT_EQ(s->screen_rows(), expected_screen({"", "", " VIEWING OF ABCD FRAMES  8  TO  12  COMPLETED.",
                                                 "1 of 5 frame commands failed; the first: PICLOAD ABCD0010"}));
    EXPECT_EQ(count_of(s->raw_output(), "Error Reading File"), 1u);

    // The viewer ran five times; the missing frame drew nothing, so it is no frame.
    EXPECT_EQ(board.frames_counted(), 4);
    expect_board_shows({"ABCD0008.TGA", "ABCD0009.TGA", "ABCD0011.TGA", "ABCD0012.TGA"});
}

// Ranges the loop never enters (a step of 0 also from an empty answer), and a
// step of 0 inside the range, which shows its frame once and ends rather than
// for ever. One board for all of them: the counter adds up.
TEST_F(PlayseqTest, RangesWithoutAPassRunNoViewer) {
    put_sequence({2}, 2);
    struct Case {
        Answers answers;
        std::string summary;
        long runs_after;
    };
    const Case cases[] = {
        {{"ABCD", "5", "3", "1"}, " VIEWING OF ABCD FRAMES  5  TO  3  COMPLETED.", 0},
        {{"ABCD", "1", "10", "-1"}, " VIEWING OF ABCD FRAMES  1  TO  10  COMPLETED.", 0},
        {{"ABCD", "10", "1", ""}, " VIEWING OF ABCD FRAMES  10  TO  1  COMPLETED.", 0},
        {{"ABCD", "2", "5", "0"}, " VIEWING OF ABCD FRAMES  2  TO  5  COMPLETED.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.first + " to " + c.answers.last + " step '" + c.answers.step + "'");
        auto s = play(c.answers);
        EXPECT_EQ(s->screen_rows(), summary_screen(c.summary));
        EXPECT_EQ(board.frames_counted(), c.runs_after);
    }
    expect_board_shows({"ABCD0002.TGA"});
}

// With 112 characters of prefix the line "PICLOAD " + prefix + "0001" has
// the 124 characters allowed, and the viewer shows the frame of that long
// name. One character more and the tool stops at the first frame before the
// interpreter runs: the board is not opened again.
TEST_F(PlayseqTest, CommandLineOverTheLimitStopsBeforeAnyViewerRun) {
    std::string prefix;
    while (prefix.size() < 112) prefix += static_cast<char>('A' + prefix.size() % 26);
    put_frame(prefix + "0001.TGA", 1, 0, 0);
    {
        auto s = play({prefix, "1", "1", "1"});
        EXPECT_EQ(count_of(s->raw_output(), "Error Reading File"), 0u);
        EXPECT_EQ(board.frames_counted(), 1);
    }
    prefix += 'Z';

    auto s = start();
    answer_dialog(*s, {prefix, "1", "3", "1"});
    ASSERT_TRUE(s->wait_for_text("Hit any key to return to system")) << s->screen_text();
    // Two rows more than the text area holds: the title line and the blank
    // below it have scrolled away. The report line takes two rows.
    const std::string prompt = "           Enter the First Four Letters of the File ? " + prefix;
    auto rows = s->screen_rows();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_TRUE(is_report_line(rows[20] + rows[21], "Illegal function call", "PLAYSEQ"))
        << rows[20] << "\n" << rows[21];
    rows[20] = "REPORT";
    rows[21] = "REPORT CONTINUED";
    EXPECT_EQ(rows, expected_screen(concat(std::vector<std::string>(title_block.begin() + 2, title_block.end()), {
                        prompt.substr(0, 80),
                        prompt.substr(80, 80),
                        prompt.substr(160),
                        "",
                        "           Enter the Starting Frame to View ? 1",
                        "           Enter the Ending Frame to View ? 3",
                        "           Enter nth Frame Value ? 1",
                        "",
                        "",
                        "REPORT",
                        "REPORT CONTINUED",
                        "",
                        "Hit any key to return to system",
                    })));
    ASSERT_TRUE(s->wait_until_reading()) << s->screen_text();
    s->type("x");
    ASSERT_TRUE(s->wait_for_exit(10s)) << s->screen_text();
    EXPECT_EQ(s->exit_code(), 5);

    EXPECT_EQ(board.frames_counted(), 1);
    expect_board_shows({prefix.substr(0, 112) + "0001.TGA"});
}

// Without a board no frame can be shown: the first viewer run that finds
// none ends the run with "Device unavailable" before the next frame, its
// message still on the screen and no summary; once the tool has ended it
// names the viewer's command line on standard error. Started by a parent
// that ignores SIGCHLD it still sees the viewer fail and ends the same way.
TEST_F(PlayseqTest, WithoutABoardTheRunStopsAtTheFirstFrame) {
    put_sequence({1, 2, 3}, 1);
    for (const std::vector<int>& ignored : {std::vector<int>{}, std::vector<int>{SIGCHLD}}) {
        SCOPED_TRACE(ignored.empty() ? "SIGCHLD as usual" : "SIGCHLD ignored");
        auto s = start(dir / "no-board-here", ignored);
        answer_dialog(*s, {"ABCD", "1", "3", "1"});
        ASSERT_TRUE(s->wait_for_text("Hit any key to return to system", 20s)) << s->screen_text();
        // The report line of 81 characters takes two rows.
        const auto rows = s->screen_rows();
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_TRUE(is_report_line(rows[20] + rows[21], "Device unavailable", "PLAYSEQ"))
            << s->screen_text();
        EXPECT_EQ(rows[23], "Hit any key to return to system");
        EXPECT_EQ(s->screen_text().find("COMPLETED"), std::string::npos) << s->screen_text();
        ASSERT_TRUE(s->wait_until_reading()) << s->screen_text();
        s->type("x");
        ASSERT_TRUE(s->wait_for_exit(10s)) << s->screen_text();
        EXPECT_EQ(s->exit_code(), 68);
        EXPECT_EQ(count_of(s->raw_output(), "TARGA driver not available"), 1u);
        EXPECT_TRUE(s->raw_output().ends_with("playseq: PICLOAD ABCD0001: Device unavailable\r\n"))
            << s->raw_output();
    }
}

// One Ctrl+C, whichever process of the run it finds busy (the tool, the
// interpreter or the viewer), ends the whole playback.
TEST_F(PlayseqTest, CtrlCEndsThePlayback) {
    LaunchOptions options;
    options.args = {"--dir", dir.path().string(), "--prefix", "ABCD", "--first", "1", "--count", "600",
                    "--width", std::to_string(frame_width), "--height", std::to_string(frame_height),
                    "--bits", "24"};
    const PipedRun made = run_piped(program("framegen"), options, "");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    auto s = start();
    answer_dialog(*s, {"ABCD", "1", "600", "1"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (board.frames_counted().value_or(0) < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    s->type("\x03");
    expect_break_stop_and_end(*s);
    EXPECT_EQ(s->screen_text().find("COMPLETED"), std::string::npos);
    const long shown = board.frames_counted().value_or(0);
    EXPECT_GE(shown, 20);
    EXPECT_LT(shown, 600);
}

}  // namespace
}  // namespace seq::test
