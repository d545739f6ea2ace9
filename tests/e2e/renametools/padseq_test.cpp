// PADSEQ run for real in a pseudo-terminal, and UNPADSEQ then PADSEQ over
// one range giving every frame its first name back.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/tool_screen.h"
#include "tests/e2e/renametools/tool_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

// Filled by position in the field order of ToolTexts. title_rows gives nine rows and adds the
// three blank ones asked for here, so twelve rows stand above the first question. run_tool types
// an answer only once the matching prompt has appeared, so the prompts must match the tool's text
// to the space.
const ToolTexts kPadseq = {
    "padseq",
    "PADSEQ",
    title_rows("                         PADSEQ",
               "     This Program ADDS Leading 0000's To Targa Images.", 3),
    "       Enter the First Four Letters of the File ? ",
    "       Enter the Starting Frame Number ? ",
    "       Enter the Ending Frame Number ? ",
    2,
};

// Used only by the round trip below, which never compares this tool's screen. run_tool reads just
// the program name and the three prompts from it.
const ToolTexts kUnpadseq = {
    "unpadseq",
    "UNPADSEQ",
    title_rows("                          UNPADSEQ",
               "   This Program Strips Leading 0000's from 3ds Targa Images.", 4),
    "      Enter the First Four Letters of the File ? ",
    "      Enter the Starting Frame Number ? ",
    "      Enter the Ending Frame Number ? ",
    2,
};

// The second summary line ends without a full stop.
std::vector<std::string> summary(const std::string& prefix, const std::string& frames) {
    // `frames` brings its own leading space, so " 8  TO  11  COMPLETED" comes out as "FRAMES  8
    // TO  11  COMPLETED".
    return expected_screen(
        {"", "       ADDITION OF LEADING ZEROS FOR IMAGE FILE " + prefix, "       FRAMES " + frames});
}

// A run that reaches its summary. `after` pairs each name now in the folder with the name the file
// was created under, and must be listed in sorted order because it is compared as a vector:
// ABCD0011.TGA comes before ABCD12.TGA.
struct EndCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    std::string frames;  // the summary's range
};

// `frames` is spelled out apart from the answers because the tool may lower the last frame: 1500
// typed is reported as 999.
TEST(PadseqTest, RenamesTheRangeAndReportsIt) {
    const EndCase cases[] = {
        {"a range across the pad from 9 to 10",
         {"ABCD8.TGA", "ABCD9.TGA", "ABCD10.TGA", "ABCD11.TGA", "ABCD12.TGA"},
         {"ABCD", "8", "11"},
         {{"ABCD0008.TGA", "ABCD8.TGA"},
          {"ABCD0009.TGA", "ABCD9.TGA"},
          {"ABCD0010.TGA", "ABCD10.TGA"},
          {"ABCD0011.TGA", "ABCD11.TGA"},
          {"ABCD12.TGA", "ABCD12.TGA"}},
         " 8  TO  11  COMPLETED"},
        // Frame 1000 has the same name padded or not; renaming it onto
        // itself would stop the run.
        {"a last frame of 1500 is lowered to 999",
         {"ABCD998.TGA", "ABCD999.TGA", "ABCD1000.TGA"},
         {"ABCD", "998", "1500"},
         {{"ABCD0998.TGA", "ABCD998.TGA"},
          {"ABCD0999.TGA", "ABCD999.TGA"},
          {"ABCD1000.TGA", "ABCD1000.TGA"}},
         " 998  TO  999  COMPLETED"},
        {"a last frame below the first renames nothing",
         {"ABCD3.TGA"},
         {"ABCD", "5", "3"},
         unchanged({"ABCD3.TGA"}),
         " 5  TO  3  COMPLETED"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since the whole listing is compared and files left by an
        // earlier case would show up in it.
        TempDir dir;
        make_frames(dir.path(), c.files);
        const ToolRun run = run_tool(kPadseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.screen, summary(c.answers.prefix, c.frames));
        EXPECT_EQ(folder_entries(dir.path()), c.after);
    }
}

// A run that ends at a failed rename. `after` shows that frames done before the failure keep their
// new names and the later ones are not touched.
struct StopCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    const char* message;
    int exit_code;
    bool at_first_frame;  // then the dialog is still on the screen
};

// With frame 3 missing, 1 and 2 are already padded and 4 keeps its name. In the five-letter case
// the padded name ABCDE0001.TGA is also taken, so ending with 64 and not 58 shows that the bad
// name is reported ahead of the clash.
TEST(PadseqTest, FirstFailingRenameStopsTheRun) {
    const StopCase cases[] = {
        {"a missing frame in the middle",
         {"ABCD1.TGA", "ABCD2.TGA", "ABCD4.TGA"},
         {"ABCD", "1", "4"},
         {{"ABCD0001.TGA", "ABCD1.TGA"},
          {"ABCD0002.TGA", "ABCD2.TGA"},
          {"ABCD4.TGA", "ABCD4.TGA"}},
         "File not found", 53, false},
        {"frames that carry their zeros already",
         {"ABCD0001.TGA", "ABCD0002.TGA"},
         {"ABCD", "1", "2"},
         unchanged({"ABCD0001.TGA", "ABCD0002.TGA"}),
         "File not found", 53, true},
        {"the padded name is taken",
         {"ABCD1.TGA", "ABCD0001.TGA"},
         {"ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA", "ABCD1.TGA"}),
         "File already exists", 58, true},
        {"a prefix of five letters",
         {"ABCDE1.TGA", "ABCDE0001.TGA"},
         {"ABCDE", "1", "1"},
         unchanged({"ABCDE0001.TGA", "ABCDE1.TGA"}),
         "Bad file name", 64, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_frames(dir.path(), c.files);
        const ToolRun run = run_tool(kPadseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.screen,
                  error_stop_rows(kPadseq, c.message, c.answers, c.at_first_frame));
        // The contents count too: when the padded name is taken, both files must still hold their
        // own first names, so neither was overwritten.
        EXPECT_EQ(folder_entries(dir.path()), c.after);
    }
}

// Frames 0 to 120 cross both pad limits (9 to 10, 99 to 100); the frame
// after the range is left alone by both tools.
TEST(PadseqTest, UndoesUnpadseq) {
    TempDir dir;
    std::vector<std::string> frames;
    // Runs to 121, one past the range given to the tools, which makes 122 files.
    for (int n = 0; n <= 121; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ABCD%04d.TGA", n);
        frames.emplace_back(name);
    }
    make_frames(dir.path(), frames);

    const ToolRun unpad = run_tool(kUnpadseq, dir.path(), {"ABCD", "0", "120"});
    EXPECT_EQ(unpad.exit_code, 0);
    // A rename that replaced another frame would lower this count.
    EXPECT_EQ(list_dir(dir.path()).size(), frames.size());
    EXPECT_TRUE(std::filesystem::exists(dir / "ABCD120.TGA"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ABCD0121.TGA"));

    // The range has to be the same as before: frame 121 was never stripped, so asking for it would
    // stop the run with "File not found".
    const ToolRun pad = run_tool(kPadseq, dir.path(), {"ABCD", "0", "120"});
    EXPECT_EQ(pad.exit_code, 0);
    EXPECT_EQ(pad.screen, summary("ABCD", " 0  TO  120  COMPLETED"));
    // Compares names with contents, so two frames that had swapped places would be noticed even
    // though the list of names looked right.
    EXPECT_EQ(folder_entries(dir.path()), unchanged(frames));
}

}  // namespace
}  // namespace seq::test
