// PADSEQ and UNPADSEQ run for real in a pseudo-terminal. They are one tool
// with two sets of texts and the renames in opposite directions, so the
// cases they share run for both, each tool's own cases beside them; and
// UNPADSEQ then PADSEQ over one range gives every frame its first name back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/renametools/tool_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

struct EndCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    std::string first, last;  // the range the summary names
};

struct StopCase {
    const char* what;
    std::vector<std::string> files;
    Answers answers;
    Entries after;
    ErrorStop stop;
    std::string report;  // what it leaves on standard error at its end
};

struct ZeroPad {
    ToolTexts texts;
    bool adds_zeros;             // PADSEQ; UNPADSEQ takes them away
    std::string summary_title;   // followed by the prefix
    std::string summary_frames;  // with FIRST and LAST for the range
    std::vector<EndCase> own_ends;
    std::vector<StopCase> own_stops;

    // A frame's name before and after the run.
    std::string old_name(int n, const std::string& prefix = "ABCD") const {
        return frame_name(prefix, n, !adds_zeros);
    }
    std::string new_name(int n, const std::string& prefix = "ABCD") const {
        return frame_name(prefix, n, adds_zeros);
    }
    // The entry of a frame the run renamed: it still holds its first name.
    std::pair<std::string, std::string> renamed(int n) const { return {new_name(n), old_name(n)}; }

    std::vector<std::string> summary(const std::string& prefix, const std::string& first,
                                     const std::string& last) const {
        std::string frames = summary_frames;
        frames.replace(frames.find("FIRST"), 5, first);
        frames.replace(frames.find("LAST"), 4, last);
        return expected_screen({"", summary_title + prefix, frames});
    }

    static std::string frame_name(const std::string& prefix, int n, bool padded) {
        char digits[16];
        std::snprintf(digits, sizeof digits, padded ? "%04d" : "%d", n);
        return prefix + digits + ".TGA";
    }
};

std::pair<std::string, std::string> kept(const std::string& name) { return {name, name}; }

const ZeroPad kPadseq = {
    {
        "padseq",
        "PADSEQ",
        title_rows("                         PADSEQ",
                   "     This Program ADDS Leading 0000's To Targa Images.", 3),
        "       Enter the First Four Letters of the File ? ",
        "       Enter the Starting Frame Number ? ",
        "       Enter the Ending Frame Number ? ",
        2,
    },
    true,
    "       ADDITION OF LEADING ZEROS FOR IMAGE FILE ",
    "       FRAMES  FIRST  TO  LAST  COMPLETED",  // no full stop
    {},
    {
        {"frames that carry their zeros already",
         {"ABCD0001.TGA", "ABCD0002.TGA"},
         {"ABCD", "1", "2"},
         unchanged({"ABCD0001.TGA", "ABCD0002.TGA"}),
         {"File not found", 53, true},
         "padseq: ABCD1.TGA -> ABCD0001.TGA: File not found"},
    },
};

const ZeroPad kUnpadseq = {
    {
        "unpadseq",
        "UNPADSEQ",
        title_rows("                          UNPADSEQ",
                   "   This Program Strips Leading 0000's from 3ds Targa Images.", 4),
        "      Enter the First Four Letters of the File ? ",
        "      Enter the Starting Frame Number ? ",
        "      Enter the Ending Frame Number ? ",
        2,
    },
    false,
    " DELETION OF LEADING ZEROS FOR IMAGE FILE ",
    " FRAMES  FIRST  TO  LAST  COMPLETED.",
    {
        {"a range wholly above 999 renames nothing",
         {"ABCD1000.TGA"},
         {"ABCD", "1000", "1200"},
         unchanged({"ABCD1000.TGA"}),
         "1000", "999"},
        {"a short prefix, the names found ignoring case",
         {"ab0003.tga", "AB0010.TGA"},
         {"ab", "3", "3"},
         {{"AB0010.TGA", "AB0010.TGA"}, {"AB3.TGA", "ab0003.tga"}},
         "3", "3"},
    },
    {
        {"the unpadded name is taken under another case",
         {"ABCD0001.TGA", "abcd1.tga"},
         {"ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA", "abcd1.tga"}),
         {"File already exists", 58, true},
         "unpadseq: ABCD0001.TGA -> ABCD1.TGA: File already exists"},
        {"a folder in the prefix that does not exist",
         {"ABCD0001.TGA"},
         {"NOSUCH\\ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         {"Path not found", 76, true},
         "unpadseq: NOSUCH\\ABCD0001.TGA -> NOSUCH\\ABCD1.TGA: Path not found"},
        {"another drive",
         {"ABCD0001.TGA"},
         {"D:ABCD", "1", "1"},
         unchanged({"ABCD0001.TGA"}),
         {"Device unavailable", 68, true},
         "unpadseq: D:ABCD0001.TGA -> D:ABCD1.TGA: Device unavailable"},
    },
};

// Runs that end with the summary: which files are renamed, and the range
// the summary names (the last frame after the limit).
std::vector<EndCase> end_cases(const ZeroPad& t) {
    std::vector<EndCase> cases = {
        {"a range across the pad from 9 to 10; the frames around it stay",
         {t.old_name(8), t.old_name(9), t.old_name(10), t.old_name(11), t.old_name(12),
          t.old_name(9, "XYZW")},
         {"ABCD", "8", "11"},
         {t.renamed(8), t.renamed(9), t.renamed(10), t.renamed(11), kept(t.old_name(12)),
          kept(t.old_name(9, "XYZW"))},
         "8", "11"},
        // Frame 1000 has the same name padded or not: renaming it onto
        // itself would stop the run, so reaching the summary shows the
        // limit held.
        {"a last frame of 1500 is lowered to 999",
         {t.old_name(998), t.old_name(999), "ABCD1000.TGA", "ABCD1001.TGA"},
         {"ABCD", "998", "1500"},
         {t.renamed(998), t.renamed(999), kept("ABCD1000.TGA"), kept("ABCD1001.TGA")},
         "998", "999"},
        {"a last frame below the first renames nothing",
         {t.old_name(3), t.old_name(5)},
         {"ABCD", "5", "3"},
         unchanged({t.old_name(3), t.old_name(5)}),
         "5", "3"},
    };
    cases.insert(cases.end(), t.own_ends.begin(), t.own_ends.end());
    return cases;
}

// The first rename that fails stops the run: the frames before it keep
// their new names, it and the later ones their old ones, and no file is
// ever replaced. At its end the tool names the rename it stopped at.
std::vector<StopCase> stop_cases(const ZeroPad& t) {
    const auto report = [&](int n, const std::string& prefix, const std::string& message) {
        return t.texts.program + ": " + t.old_name(n, prefix) + " -> " + t.new_name(n, prefix) + ": " +
               message;
    };
    std::vector<StopCase> cases = {
        {"a missing frame in the middle",
         {t.old_name(1), t.old_name(2), t.old_name(4)},
         {"ABCD", "1", "4"},
         {t.renamed(1), t.renamed(2), kept(t.old_name(4))},
         {"File not found", 53, false},
         report(3, "ABCD", "File not found")},
        {"the new name is taken",
         {t.old_name(1), t.new_name(1)},
         {"ABCD", "1", "1"},
         unchanged({t.old_name(1), t.new_name(1)}),
         {"File already exists", 58, true},
         report(1, "ABCD", "File already exists")},
        {"the new name is taken after a frame was renamed",
         {t.old_name(1), t.old_name(2), t.new_name(2)},
         {"ABCD", "1", "2"},
         {t.renamed(1), kept(t.old_name(2)), kept(t.new_name(2))},
         {"File already exists", 58, false},
         report(2, "ABCD", "File already exists")},
        {"a prefix of five letters",
         {"ABCDE0001.TGA", "ABCDE1.TGA"},
         {"ABCDE", "1", "2"},
         unchanged({"ABCDE0001.TGA", "ABCDE1.TGA"}),
         {"Bad file name", 64, true},
         report(1, "ABCDE", "Bad file name")},
    };
    cases.insert(cases.end(), t.own_stops.begin(), t.own_stops.end());
    return cases;
}

// Runs the tool over a folder of those files and checks all it leaves:
// its exit code, its whole final screen and every file with what it holds.
ToolRun expect_run(const ZeroPad& tool, const std::vector<std::string>& files, const Answers& answers,
                   int exit_code, const std::vector<std::string>& screen, Entries after) {
    TempDir dir;
    make_frames(dir.path(), files);
    const ToolRun run = run_tool(tool.texts, dir.path(), answers);
    EXPECT_EQ(run.exit_code, exit_code);
    EXPECT_EQ(run.screen, screen);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(folder_entries(dir.path()), after);
    return run;
}

class ZeroPadTest : public ::testing::TestWithParam<const ZeroPad*> {};

void PrintTo(const ZeroPad* tool, std::ostream* out) { *out << tool->texts.module; }

TEST_P(ZeroPadTest, RenamesTheRangeAndReportsIt) {
    const ZeroPad& tool = *GetParam();
    for (const EndCase& c : end_cases(tool)) {
        SCOPED_TRACE(c.what);
        expect_run(tool, c.files, c.answers, 0, tool.summary(c.answers.prefix, c.first, c.last),
                   c.after);
    }
}

TEST_P(ZeroPadTest, FirstFailingRenameStopsTheRun) {
    const ZeroPad& tool = *GetParam();
    for (const StopCase& c : stop_cases(tool)) {
        SCOPED_TRACE(c.what);
        const ToolRun run = expect_run(tool, c.files, c.answers, c.stop.exit_code,
                                       error_stop_rows(tool.texts, c.stop, c.answers), c.after);
        EXPECT_EQ(run.last_line, c.report);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ZeroPadTest, ::testing::Values(&kPadseq, &kUnpadseq),
                         [](const auto& test_info) { return test_info.param->texts.program; });

// Frames that lie in a folder named in the prefix are renamed there.
TEST(UnpadseqTest, PrefixWithAFolderRenamesInThatFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "shots");
    make_frames(dir / "shots", {"ABCD0009.TGA", "ABCD0010.TGA"});
    const ToolRun run = run_tool(kUnpadseq.texts, dir.path(), {"SHOTS/ABCD", "9", "10"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.screen, kUnpadseq.summary("SHOTS/ABCD", "9", "10"));
    EXPECT_EQ(folder_entries(dir / "shots"),
              (Entries{{"ABCD10.TGA", "ABCD0010.TGA"}, {"ABCD9.TGA", "ABCD0009.TGA"}}));
}

// Frames 0 to 120 cross both pad limits (9 to 10, 99 to 100); the frame
// after the range is left alone by both tools.
TEST(PadseqTest, UndoesUnpadseq) {
    TempDir dir;
    std::vector<std::string> frames;
    for (int n = 0; n <= 121; ++n) frames.push_back(kUnpadseq.old_name(n));
    make_frames(dir.path(), frames);

    const ToolRun unpad = run_tool(kUnpadseq.texts, dir.path(), {"ABCD", "0", "120"});
    EXPECT_EQ(unpad.exit_code, 0);
    EXPECT_EQ(list_dir(dir.path()).size(), frames.size());
    EXPECT_TRUE(std::filesystem::exists(dir / "ABCD120.TGA"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ABCD0121.TGA"));

    const ToolRun pad = run_tool(kPadseq.texts, dir.path(), {"ABCD", "0", "120"});
    EXPECT_EQ(pad.exit_code, 0);
    EXPECT_EQ(pad.screen, kPadseq.summary("ABCD", "0", "120"));
    EXPECT_EQ(folder_entries(dir.path()), unchanged(frames));
}

}  // namespace
}  // namespace seq::test
