// UNPADSEQ run for real in a pseudo-terminal: the files it renames, the
// files it leaves alone, and its whole final screen.
#include <gtest/gtest.h>

#include "tests/support/tool_screen.h"
#include "tests/e2e/renametools/tool_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace seq::test {
namespace {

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

std::vector<std::string> summary(const std::string& prefix, const std::string& frames) {
    return expected_screen({"", " DELETION OF LEADING ZEROS FOR IMAGE FILE " + prefix, frames});
}

struct EndCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    std::string frames_line;
};

// Runs that end with the summary: which files are renamed, and the range
// the summary names (the last frame after the limit).
TEST(UnpadseqTest, RenamesTheRangeAndReportsIt) {
    const EndCase cases[] = {
        {"a plain range; the frames around it stay",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA", "ABCD0004.TGA", "XYZW0001.TGA"},
         {"ABCD", "1", "3"},
         {{"ABCD0004.TGA", "ABCD0004.TGA"},
          {"ABCD1.TGA", "ABCD0001.TGA"},
          {"ABCD2.TGA", "ABCD0002.TGA"},
          {"ABCD3.TGA", "ABCD0003.TGA"},
          {"XYZW0001.TGA", "XYZW0001.TGA"}},
         " FRAMES  1  TO  3  COMPLETED."},
        // Frame 1000 has the same name padded or not: renaming it onto
        // itself would stop the run, so reaching the summary shows the
        // limit held.
        {"a last frame of 1500 is lowered to 999",
         {"ABCD0998.TGA", "ABCD0999.TGA", "ABCD1000.TGA", "ABCD1001.TGA"},
         {"ABCD", "998", "1500"},
         {{"ABCD1000.TGA", "ABCD1000.TGA"},
          {"ABCD1001.TGA", "ABCD1001.TGA"},
          {"ABCD998.TGA", "ABCD0998.TGA"},
          {"ABCD999.TGA", "ABCD0999.TGA"}},
         " FRAMES  998  TO  999  COMPLETED."},
        {"a range wholly above 999 renames nothing",
         {"ABCD1000.TGA"},
         {"ABCD", "1000", "1200"},
         unchanged({"ABCD1000.TGA"}),
         " FRAMES  1000  TO  999  COMPLETED."},
        {"a last frame below the first renames nothing",
         {"ABCD0003.TGA", "ABCD0005.TGA"},
         {"ABCD", "5", "3"},
         unchanged({"ABCD0003.TGA", "ABCD0005.TGA"}),
         " FRAMES  5  TO  3  COMPLETED."},
        {"a short prefix, the names found ignoring case",
         {"ab0003.tga", "AB0010.TGA"},
         {"ab", "3", "3"},
         {{"AB0010.TGA", "AB0010.TGA"}, {"AB3.TGA", "ab0003.tga"}},
         " FRAMES  3  TO  3  COMPLETED."},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_frames(dir.path(), c.files);
        const ToolRun run = run_tool(kUnpadseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.screen, summary(c.answers.prefix, c.frames_line));
        EXPECT_EQ(folder_entries(dir.path()), c.after);
    }
}

struct StopCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    const char* message;
    int exit_code;
    bool at_first_frame;  // then the dialog is still on the screen
};

// The first rename that fails stops the run: the frames before it keep
// their new names, it and the later ones their old ones, and no file is
// ever replaced.
TEST(UnpadseqTest, FirstFailingRenameStopsTheRun) {
    const StopCase cases[] = {
        {"a missing frame in the middle",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0004.TGA"},
         {"ABCD", "1", "4"},
         {{"ABCD0004.TGA", "ABCD0004.TGA"},
          {"ABCD1.TGA", "ABCD0001.TGA"},
          {"ABCD2.TGA", "ABCD0002.TGA"}},
         "File not found", 53, false},
        {"the unpadded name is taken",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD2.TGA"},
         {"ABCD", "1", "2"},
         {{"ABCD0002.TGA", "ABCD0002.TGA"},
          {"ABCD1.TGA", "ABCD0001.TGA"},
          {"ABCD2.TGA", "ABCD2.TGA"}},
         "File already exists", 58, false},
        {"the unpadded name is taken under another case",
         {"ABCD0001.TGA", "abcd1.tga"},
         {"ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA", "abcd1.tga"}),
         "File already exists", 58, true},
        {"a prefix of five letters",
         {"ABCDE0001.TGA", "ABCDE1.TGA"},
         {"ABCDE", "1", "2"},
         unchanged({"ABCDE0001.TGA", "ABCDE1.TGA"}),
         "Bad file name", 64, true},
        {"a folder in the prefix that does not exist",
         {"ABCD0001.TGA"},
         {"NOSUCH\\ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         "Path not found", 76, true},
        {"another drive",
         {"ABCD0001.TGA"},
         {"D:ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         "Device unavailable", 68, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_frames(dir.path(), c.files);
        const ToolRun run = run_tool(kUnpadseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.screen,
                  error_stop_rows(kUnpadseq, c.message, c.answers, c.at_first_frame));
        EXPECT_EQ(folder_entries(dir.path()), c.after);
    }
}

// Frames that lie in a folder named in the prefix are renamed there.
TEST(UnpadseqTest, PrefixWithAFolderRenamesInThatFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "shots");
    make_frames(dir / "shots", {"ABCD0009.TGA", "ABCD0010.TGA"});
    const ToolRun run = run_tool(kUnpadseq, dir.path(), {"SHOTS/ABCD", "9", "10"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.screen, summary("SHOTS/ABCD", " FRAMES  9  TO  10  COMPLETED."));
    EXPECT_EQ(folder_entries(dir / "shots"),
              (Entries{{"ABCD10.TGA", "ABCD0010.TGA"}, {"ABCD9.TGA", "ABCD0009.TGA"}}));
}

}  // namespace
}  // namespace seq::test
