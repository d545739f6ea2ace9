// DUPESEQ, NAMESEQ, BUMPSEQ and DUMMY run for real in a pseudo-terminal, with
// the default interpreter beside them doing the copies and renames; their
// screens rendered by a terminal emulator and compared whole, the frames on
// disk compared name by name and byte by byte.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "tests/e2e/copytools/frame_folder.h"
#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

std::vector<std::string> title_block(std::string title, std::string description) {
    return title_rows(std::move(title), std::move(description), 3);
}

const auto bumpseq_title = [] {
    return title_block("                          BUMPSEQ",
                       "      Shifts the Frame Number of 3D Studio Targa Images.");
};
const auto dummy_title = [] {
    return title_block("                          DUMMY",
                       "          Creates Sequential Numbered DUMMY Frames.");
};

class CopyToolsScreenTest : public ::testing::Test {
protected:
    // COMSPEC and COPYCMD are taken out so that the interpreter beside the
    // tool runs and asks before it replaces, unless a test says otherwise.
    std::unique_ptr<PtySession> start(std::string_view tool,
                                      std::map<std::string, std::string> env = {}) {
        LaunchOptions options;
        options.cwd = dir.path();
        options.unset_env = {"COMSPEC", "COPYCMD"};
        options.env = std::move(env);
        return PtySession::start(program(tool), options);
    }

    // The closing prompt drops keys typed before its short pause is over,
    // so a key is pressed again until the tool has ended.
    static void press_key_until_exit(PtySession& s) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            s.type("x");
            if (s.wait_for_exit(100ms)) return;
        } while (std::chrono::steady_clock::now() < deadline);
        FAIL() << "the tool did not end after a key\n" << s.screen_text();
    }

    static void expect_clean_end(PtySession& s) {
        ASSERT_TRUE(s.wait_for_exit(30s)) << s.screen_text();
        EXPECT_EQ(s.exit_code(), 0);
    }

    TempDir dir;
};

// Each target is padded for its own number: 8 + 90 = 98 and 12 + 90 = 102.
TEST_F(CopyToolsScreenTest, BumpseqCopiesEachFrameToItsShiftedNumber) {
    put_frames(dir.path(), "ABCD", 8, 12);
    const FolderContents before = folder_contents(dir.path());

    auto s = start("bumpseq");
    answer(*s, "Images to Shift ? ", "ABCD");
    answer(*s, "New Shifted Images ? ", "WXYZ");
    answer(*s, "First Frame to be Shifted ? ", "8");
    answer(*s, "Last Frame to Shifted ? ", "12");
    ASSERT_TRUE(s->wait_for_text("for the Frames ? "));
    EXPECT_EQ(s->screen_rows(), expected_screen(concat(bumpseq_title(), {
                                    "     Enter First Four Letters of the Images to Shift ? ABCD",
                                    "     Enter First Four Letters for the New Shifted Images ? WXYZ",
                                    "",
                                    "     Enter the First Frame to be Shifted ? 8",
                                    "     Enter the Last Frame to Shifted ? 12",
                                    "     Enter the Shift Value for the Frames ?",
                                })));
    s->type("90\r");
    expect_clean_end(*s);
    EXPECT_EQ(s->screen_rows(), expected_screen({
                                    "",
                                    "",
                                    "       FILE ABCD FRAME SHIFTED BY  90 TO FILE WXYZ",
                                }));
    FolderContents expected = before;
    expected["WXYZ0098.TGA"] = before.at("ABCD0008.TGA");
    expected["WXYZ0099.TGA"] = before.at("ABCD0009.TGA");
    expected["WXYZ0100.TGA"] = before.at("ABCD0010.TGA");
    expected["WXYZ0101.TGA"] = before.at("ABCD0011.TGA");
    expected["WXYZ0102.TGA"] = before.at("ABCD0012.TGA");
    EXPECT_EQ(folder_contents(dir.path()), expected);
}

// Onto its own prefix each frame must be copied before the frame below it
// replaces it: six distinct frames, none lost to a copy of a copy.
TEST_F(CopyToolsScreenTest, BumpseqOntoItsOwnPrefixLosesNoFrame) {
    put_frames(dir.path(), "ABCD", 1, 5);
    const FolderContents before = folder_contents(dir.path());

    auto s = start("bumpseq", {{"COPYCMD", "/Y"}});
    answer(*s, "Images to Shift ? ", "ABCD");
    answer(*s, "New Shifted Images ? ", "ABCD");
    answer(*s, "First Frame to be Shifted ? ", "1");
    answer(*s, "Last Frame to Shifted ? ", "5");
    answer(*s, "for the Frames ? ", "1");
    expect_clean_end(*s);
    EXPECT_EQ(s->screen_rows(), expected_screen({
                                    "",
                                    "",
                                    "       FILE ABCD FRAME SHIFTED BY  1 TO FILE ABCD",
                                }));
    EXPECT_EQ(folder_contents(dir.path()), (FolderContents{
                                               {"ABCD0001.TGA", before.at("ABCD0001.TGA")},
                                               {"ABCD0002.TGA", before.at("ABCD0001.TGA")},
                                               {"ABCD0003.TGA", before.at("ABCD0002.TGA")},
                                               {"ABCD0004.TGA", before.at("ABCD0003.TGA")},
                                               {"ABCD0005.TGA", before.at("ABCD0004.TGA")},
                                               {"ABCD0006.TGA", before.at("ABCD0005.TGA")},
                                           }));
}

TEST_F(CopyToolsScreenTest, DummyFillsTheRangeWithTheTemplate) {
    const std::string black = frame_bytes("BLACK.TGA");
    write_file(dir / "BLACK.TGA", black);

    auto s = start("dummyseq");
    answer(*s, "for Dummy File ? ", "ABCD");
    answer(*s, "First Dummy Frame ? ", "8");
    ASSERT_TRUE(s->wait_for_text("Last Dummy Frame ? "));
    EXPECT_EQ(s->screen_rows(), expected_screen(concat(dummy_title(), {
                                    "       Enter First Four Letters for Dummy File ? ABCD",
                                    "",
                                    "       Enter the First Dummy Frame ? 8",
                                    "       Enter the Last Dummy Frame ?",
                                })));
    s->type("12\r");
    expect_clean_end(*s);
    EXPECT_EQ(s->screen_rows(), expected_screen({
                                    "",
                                    "",
                                    "              DUMMY FILE SEQUENCE ABCD CREATED",
                                    "              FRAMES  8 TO  12",
                                }));
    EXPECT_EQ(folder_contents(dir.path()), (FolderContents{
                                               {"ABCD0008.TGA", black},
                                               {"ABCD0009.TGA", black},
                                               {"ABCD0010.TGA", black},
                                               {"ABCD0011.TGA", black},
                                               {"ABCD0012.TGA", black},
                                               {"BLACK.TGA", black},
                                           }));
}

// A last frame below the first runs no command (an interpreter that cannot
// start would stop the tool) and still shows the typed numbers. The 50
// letters of the prefix do not fit behind the 34 columns of the opening
// text, so the prefix starts a row of its own, whole.
TEST_F(CopyToolsScreenTest, LongPrefixMovesToTheNextRowAndAnEmptyRangeRunsNothing) {
    const std::string prefix = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    ASSERT_EQ(prefix.size(), 50u);
    write_file(dir / "BLACK.TGA", "template");

    auto s = start("dummyseq", {{"COMSPEC", (dir / "no-such-interpreter").string()}});
    answer(*s, "for Dummy File ? ", prefix);
    answer(*s, "First Dummy Frame ? ", "5");
    answer(*s, "Last Dummy Frame ? ", "3");
    expect_clean_end(*s);
    EXPECT_EQ(s->screen_rows(), expected_screen({
                                    "",
                                    "",
                                    "              DUMMY FILE SEQUENCE",
                                    prefix + " CREATED",
                                    "              FRAMES  5 TO  3",
                                }));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"BLACK.TGA"});
}

// DUPESEQ and NAMESEQ are one tool with two sets of texts: the same dialog,
// one command a frame under the old and the new prefix, the same summary.
// What they share runs for both; only the copy keeps its source frames.
struct PrefixCommand {
    std::string program;
    std::string module;  // as the report line names it
    std::vector<std::string> title;
    std::vector<std::string> prompts;  // the four questions, with their "? "
    std::string done_text;             // between the prefixes of summary line 1
    std::string command_word;
    bool keeps_source;
};

void PrintTo(const PrefixCommand* tool, std::ostream* out) { *out << tool->module; }

const PrefixCommand kDupeseq = {
    "dupeseq",
    "DUPESEQ",
    title_block("                         DUPESEQ", "              Copies 3D Studio Targa Images."),
    {"       Enter First Four Letters of File to Copy ? ",
     "       Enter First Four Letters of New File ? ",
     "       Enter the First Frame to Copy ? ",
     "       Enter the Last Frame to Copy ? "},
    " COPIED TO ",
    "COPY",
    true,
};

const PrefixCommand kNameseq = {
    "nameseq",
    "NAMESEQ",
    title_block("                         NAMESEQ", "              Renames 3D Studio Targa Images."),
    {"       Enter First Four Letters of File to Rename ? ",
     "       Enter First Four Letters of New File ? ",
     "       Enter the First Frame to Rename ? ",
     "       Enter the Last Frame to Rename ? "},
    " RENAMED ",
    "REN",
    false,
};

// The dialog rows once these answers are typed: the blank row after the
// two prefixes, and no trailing blanks, as the screen rows drop them.
std::vector<std::string> dialog_rows(const PrefixCommand& tool,
                                     const std::vector<std::string>& answers) {
    std::vector<std::string> rows = tool.title;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (i == 2) rows.push_back("");
        std::string row = tool.prompts[i] + answers[i];
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

// The folder after the frames `done` went from ABCD to WXYZ.
FolderContents after_frames(const PrefixCommand& tool, FolderContents folder,
                            const std::vector<int>& done) {
    for (int n : done) {
        const std::string source = frame_name("ABCD", n);
        folder[frame_name("WXYZ", n)] = folder.at(source);
        if (!tool.keeps_source) folder.erase(source);
    }
    return folder;
}

class PrefixCommandScreenTest : public CopyToolsScreenTest,
                                public ::testing::WithParamInterface<const PrefixCommand*> {
protected:
    // Types the first three answers and waits for the last question: the
    // dialog is compared there, before the frame loop clears the screen.
    std::unique_ptr<PtySession> start_dialog(const std::vector<std::string>& first_three,
                                             std::map<std::string, std::string> env = {}) {
        const PrefixCommand& tool = *GetParam();
        auto s = start(tool.program, std::move(env));
        for (std::size_t i = 0; i < first_three.size(); ++i) {
            answer(*s, tool.prompts[i], first_three[i]);
            if (HasFatalFailure()) return s;
        }
        EXPECT_TRUE(s->wait_for_text(tool.prompts[3])) << s->screen_text();
        EXPECT_EQ(s->screen_rows(), expected_screen(dialog_rows(tool, {first_three[0], first_three[1],
                                                                       first_three[2], ""})));
        return s;
    }

    std::vector<std::string> summary(const std::string& frames) const {
        return {"", "", "              FILE SEQUENCE ABCD" + GetParam()->done_text + "WXYZ",
                "              FRAMES  " + frames};
    }
};

// Frames 8 to 12 cross the pad limit at 10, and frame 10 is missing: its
// command fails in the interpreter and the tool goes on with 11 and 12.
TEST_P(PrefixCommandScreenTest, GoesOnPastAMissingFrameAcrossThePadLimit) {
    const PrefixCommand& tool = *GetParam();
    put_frames(dir.path(), "ABCD", 8, 9);
    put_frames(dir.path(), "ABCD", 11, 12);
    const FolderContents before = folder_contents(dir.path());

    auto s = start_dialog({"ABCD", "WXYZ", "8"});
    s->type("12\r");
    ASSERT_TRUE(s->wait_for_exit()) << s->screen_text();
    // The missing frame's command failed: said after the summary, exit code 1.
    EXPECT_EQ(s->exit_code(), 1);
    EXPECT_EQ(s->screen_rows(),
              expected_screen(concat(summary("8 TO  12"),
                                     {"1 of 5 frame commands failed; the first: " + tool.command_word +
                                      " ABCD0010.TGA WXYZ0010.TGA"})));
    EXPECT_EQ(folder_contents(dir.path()), after_frames(tool, before, {8, 9, 11, 12}));
}

TEST_P(PrefixCommandScreenTest, HandlesTheRangeAcrossTheLastPadLimit) {
    put_frames(dir.path(), "ABCD", 998, 1001);
    const FolderContents before = folder_contents(dir.path());

    auto s = start_dialog({"ABCD", "WXYZ", "998"});
    s->type("1001\r");
    expect_clean_end(*s);
    EXPECT_EQ(s->screen_rows(), expected_screen(summary("998 TO  1001")));
    EXPECT_EQ(folder_contents(dir.path()), after_frames(*GetParam(), before, {998, 999, 1000, 1001}));
}

// An interpreter that cannot be started stops the tool at its first frame
// with the report line and the closing prompt; nothing has been copied or
// renamed.
TEST_P(PrefixCommandScreenTest, MissingInterpreterIsAnIllegalFunctionCall) {
    const PrefixCommand& tool = *GetParam();
    put_frames(dir.path(), "ABCD", 1, 3);
    const FolderContents before = folder_contents(dir.path());

    auto s = start(tool.program, {{"COMSPEC", (dir / "no-such-interpreter").string()}});
    const std::vector<std::string> answers = {"ABCD", "WXYZ", "1", "3"};
    for (std::size_t i = 0; i < answers.size(); ++i) answer(*s, tool.prompts[i], answers[i]);
    ASSERT_TRUE(s->wait_for_text("Hit any key to return to system")) << s->screen_text();
    auto rows = s->screen_rows();
    ASSERT_EQ(rows.size(), 25u);
    // The report line has more than 80 characters: its location goes on
    // to the next row.
    EXPECT_EQ(rows[19].size(), 80u);
    EXPECT_TRUE(is_report_line(rows[19] + rows[20], "Illegal function call", tool.module))
        << rows[19] << rows[20];
    rows[19] = "REPORT";
    rows[20] = "REPORT CONTINUED";
    EXPECT_EQ(rows, expected_screen(concat(dialog_rows(tool, answers), {
                        "",
                        "",
                        "REPORT",
                        "REPORT CONTINUED",
                        "",
                        "Hit any key to return to system",
                    })));
    press_key_until_exit(*s);
    EXPECT_EQ(s->exit_code(), 5);
    EXPECT_EQ(folder_contents(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(BothTools, PrefixCommandScreenTest, ::testing::Values(&kDupeseq, &kNameseq),
                         [](const auto& test_info) { return test_info.param->program; });

}  // namespace
}  // namespace seq::test
