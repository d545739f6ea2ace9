// WIPESEQ run for real in a pseudo-terminal: the files it erases, the files
// it must leave, and its whole final screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/tool_screen.h"
#include "tests/e2e/renametools/tool_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace seq::test {
namespace {

// Runs the erasing tool on throwaway folders and compares its exit code, final screen and
// remaining files with tables of expected results. Each case makes its files, hands its answers to
// run_tool and then lists the folder. The first test holds runs that reach the closing summary;
// the second holds runs that an error ends early, and also checks the report on standard error.
// Both use one shared set of texts, whose opening rows are built here from top to bottom, ending
// in two blank rows under the warning.
std::vector<std::string> wipeseq_rows_before_prompts() {
    auto rows = title_rows("                            WIPESEQ",
                           "      This Program ERASES a sequence of 3DS Targa Images.", 2);
    rows.push_back("        **** WARNING - THIS PROGRAM ERASES FILES ****");
    rows.push_back("");
    rows.push_back("");
    return rows;
}

// The run and the expected error screen both take their texts from here, so a changed prompt is
// edited in one place.
const ToolTexts kWipeseq = {
    "wipeseq",
    "WIPESEQ",
    wipeseq_rows_before_prompts(),
    "        Enter the First Four Letters of the File ? ",
    "        Enter the First Frame to ERASE ? ",
    "        Enter the Last Frame to ERASE ? ",
    1,
};

std::vector<std::string> summary(const std::string& line) { return expected_screen({"", line}); }

struct EndCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    // Names are enough here, since erasing renames nothing: unchanged() turns each into an entry
    // that still holds its own first name.
    std::vector<std::string> left;
    std::string summary_line;
};

TEST(WipeseqTest, ErasesTheRangeAndReportsIt) {
    // A range needs a file for each of its frames, or the run would stop with an error instead of
    // a summary. Frames 998 to 1001 therefore need all four names, from ABCD0998.TGA to
    // ABCD1001.TGA, and only 0997 outlives the run. The range 5 to 3 is empty, yet it still ends
    // with exit code 0 and is reported as typed.
    const EndCase cases[] = {
        {"a plain range; the frames around it stay",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA", "ABCD0004.TGA", "XYZW0002.TGA"},
         {"ABCD", "1", "3"},
         {"ABCD0004.TGA", "XYZW0002.TGA"},
         "   DELETION OF ABCD IMAGE FILES   1  TO  3  COMPLETED."},
        {"a range across the pad limits, with no limit at 999",
         {"ABCD0997.TGA", "ABCD0998.TGA", "ABCD0999.TGA", "ABCD1000.TGA", "ABCD1001.TGA"},
         {"ABCD", "998", "1001"},
         {"ABCD0997.TGA"},
         "   DELETION OF ABCD IMAGE FILES   998  TO  1001  COMPLETED."},
        // Each ? matches exactly one character there; other numbers, other
        // extensions, shorter names and hidden files do not match.
        {"a prefix with wildcards erases every match of each frame",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABXY0001.TGA", "ABCD0003.TGA", "ABC0001.TGA",
          "ABCD0001.TXT", "XYCD0001.TGA", ".ABCD0001.TGA"},
         {"AB??", "1", "2"},
         {".ABCD0001.TGA", "ABC0001.TGA", "ABCD0001.TXT", "ABCD0003.TGA", "XYCD0001.TGA"},
         "   DELETION OF AB?? IMAGE FILES   1  TO  2  COMPLETED."},
        {"a last frame below the first erases nothing",
         {"ABCD0003.TGA", "ABCD0005.TGA"},
         {"ABCD", "5", "3"},
         {"ABCD0003.TGA", "ABCD0005.TGA"},
         "   DELETION OF ABCD IMAGE FILES   5  TO  3  COMPLETED."},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_frames(dir.path(), c.files);
        const ToolRun run = run_tool(kWipeseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.screen, summary(c.summary_line));
        // The whole folder is compared, so a frame erased by mistake fails the case just as a
        // leftover one does.
        EXPECT_EQ(folder_entries(dir.path()), unchanged(c.left));
    }
}

struct StopCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> read_only;
    std::vector<std::string> folders;
    Answers answers;
    // Full entries rather than names, because a surviving folder is listed as "<dir>" and
    // unchanged() cannot express that.
    Entries left;
    // The last value is true in the cases that fail on their first frame and false where an
    // earlier frame was already erased.
    ErrorStop stop;
    std::string report;  // what it leaves on standard error at its end
};

// The first erase that fails stops the run: the frames before it are gone,
// it and the later ones are still there; at the end it names the frame it
// stopped at.
TEST(WipeseqTest, FirstFailingEraseStopsTheRun) {
    // A missing folder in the prefix ends here as File not found, 53, while the same prefix gives
    // UNPADSEQ Path not found, 76; expectations cannot be copied between the two tools.
    const StopCase cases[] = {
        {"a missing frame in the middle",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0004.TGA"}, {}, {},
         {"ABCD", "1", "4"},
         unchanged({"ABCD0004.TGA"}),
         {"File not found", 53, false},
         "wipeseq: ABCD0003.TGA: File not found"},
        {"a read-only frame survives, even for root",
         {"ABCD0001.TGA", "ABCD0003.TGA"}, {"ABCD0002.TGA"}, {},
         {"ABCD", "1", "3"},
         unchanged({"ABCD0002.TGA", "ABCD0003.TGA"}),
         {"Path/File access error", 75, false},
         "wipeseq: ABCD0002.TGA: Path/File access error"},
        {"a folder with a frame's name is no frame",
         {"ABCD0001.TGA"}, {}, {"ABCD0002.TGA"},
         {"ABCD", "1", "2"},
         {{"ABCD0002.TGA", "<dir>"}},
         {"File not found", 53, false},
         "wipeseq: ABCD0002.TGA: File not found"},
        {"a prefix of five letters",
         {"ABCDE0001.TGA"}, {}, {},
         {"ABCDE", "1", "1"},
         unchanged({"ABCDE0001.TGA"}),
         {"Bad file name", 64, true},
         "wipeseq: ABCDE0001.TGA: Bad file name"},
        {"a folder in the prefix that does not exist",
         {"ABCD0001.TGA"}, {}, {},
         {"NOSUCH\\ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         {"File not found", 53, true},
         "wipeseq: NOSUCH\\ABCD0001.TGA: File not found"},
        {"another drive",
         {"ABCD0001.TGA"}, {}, {},
         {"D:ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         {"Device unavailable", 68, true},
         "wipeseq: D:ABCD0001.TGA: Device unavailable"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_frames(dir.path(), c.files);
        make_frames(dir.path(), c.read_only);
        // The mode is set after the file is written. POSIX deletion depends on the folder's
        // permissions, not the file's, so a plain unlink would remove this frame; the case passes
        // only if the tool refuses by itself.
        for (const std::string& name : c.read_only) chmod((dir / name).c_str(), 0444);
        for (const std::string& name : c.folders) std::filesystem::create_directory(dir / name);
        const ToolRun run = run_tool(kWipeseq, dir.path(), c.answers);
        EXPECT_EQ(run.exit_code, c.stop.exit_code);
        EXPECT_EQ(run.screen,
                  error_stop_rows(kWipeseq, c.stop, c.answers));
        EXPECT_EQ(folder_entries(dir.path()), c.left);
        EXPECT_EQ(run.last_line, c.report);
    }
}

}  // namespace
}  // namespace seq::test
