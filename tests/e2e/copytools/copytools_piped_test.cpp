// The copy tools on pipes: the cases that differ only in their answers and
// in what the folder holds afterwards, run as a table without a terminal.
#include <gtest/gtest.h>

#include "tests/e2e/copytools/frame_folder.h"
#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

LaunchOptions in_folder(const TempDir& dir, std::map<std::string, std::string> env) {
    LaunchOptions options;
    options.cwd = dir.path();
    options.unset_env = {"COMSPEC", "COPYCMD"};
    options.env = std::move(env);
    return options;
}

// A range whose last frame lies below its first: no pass of the loop, so
// the only screen clearing after the questions is the one before the
// summary, and an interpreter that cannot start is never noticed.
TEST(CopyToolsPiped, LastFrameBelowFirstRunsNoCommandAndShowsTheSummary) {
    struct Case {
        std::string tool;
        std::string answers;
        std::string ending;
    } cases[] = {
        {"dupeseq", "ABCD\nWXYZ\n5\n3\n",
         "       Enter the Last Frame to Copy ? 3\n\n\f\n\n"
         "              FILE SEQUENCE ABCD COPIED TO WXYZ\n"
         "              FRAMES  5 TO  3 \n"},
        {"nameseq", "ABCD\nWXYZ\n5\n3\n",
         "       Enter the Last Frame to Rename ? 3\n\n\f\n\n"
         "              FILE SEQUENCE ABCD RENAMED WXYZ\n"
         "              FRAMES  5 TO  3 \n"},
        {"bumpseq", "ABCD\nWXYZ\n5\n3\n-2.5\n",
         "     Enter the Shift Value for the Frames ? -2.5\n\n\n\f\n\n"
         "       FILE ABCD FRAME SHIFTED BY -2.5 TO FILE WXYZ\n"},
        {"dummyseq", "ABCD\n5\n3\n",
         "       Enter the Last Dummy Frame ? 3\n\n\f\n\n"
         "              DUMMY FILE SEQUENCE ABCD CREATED \n"
         "              FRAMES  5 TO  3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        TempDir dir;
        put_frames(dir.path(), "ABCD", 3, 5);
        write_file(dir / "BLACK.TGA", "template");
        const FolderContents before = folder_contents(dir.path());
        PipedRun run = run_piped(program(c.tool),
                                 in_folder(dir, {{"COMSPEC", (dir / "no-such-interpreter").string()}}),
                                 c.answers);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), c.ending.size())),
                  c.ending);
        EXPECT_EQ(folder_contents(dir.path()), before);
    }
}

// The stops of the bridge: an interpreter that cannot start, and a command
// line over 124 characters (60-letter prefixes), which is refused before
// anything runs. No summary follows, each report names its tool, and the
// line left on standard error at the end names the command line.
TEST(CopyToolsPiped, BridgeFailuresStopTheToolAtItsFirstFrame) {
    const std::string long_prefix(60, 'A');
    struct Case {
        std::string tool;
        std::string answers;
        bool interpreter_missing;
        std::string module;  // as the report line names it
        std::string last_line;
    } cases[] = {
        {"dupeseq", "ABCD\nWXYZ\n1\n3\n", true,
         "DUPESEQ",
         "dupeseq: COPY ABCD0001.TGA WXYZ0001.TGA: Illegal function call"},
        {"nameseq", "ABCD\nWXYZ\n1\n3\n", true,
         "NAMESEQ",
         "nameseq: REN ABCD0001.TGA WXYZ0001.TGA: Illegal function call"},
        {"bumpseq", "ABCD\nWXYZ\n1\n3\n10\n", true,
         "BUMPSEQ",
         "bumpseq: COPY ABCD0001.TGA WXYZ0011.TGA: Illegal function call"},
        {"dummyseq", "ABCD\n1\n3\n", true,
         "DUMMY",
         "dummyseq: COPY BLACK.TGA ABCD0001.TGA: Illegal function call"},
        {"dupeseq", long_prefix + "\n" + long_prefix + "\n1\n3\n", false,
         "DUPESEQ",
         "dupeseq: COPY " + long_prefix + "0001.TGA " + long_prefix + "0001.TGA: Illegal function call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.answers.substr(0, 10));
        TempDir dir;
        put_frames(dir.path(), "ABCD", 1, 3);
        write_file(dir / "BLACK.TGA", "template");
        const FolderContents before = folder_contents(dir.path());
        std::map<std::string, std::string> env;
        if (c.interpreter_missing) env["COMSPEC"] = (dir / "no-such-interpreter").string();
        PipedRun run = run_piped(program(c.tool), in_folder(dir, env), c.answers);
        EXPECT_EQ(run.exit_code, 5) << run.output;
        EXPECT_TRUE(has_report_line(run.output, "Illegal function call", c.module)) << run.output;
        EXPECT_TRUE(run.output.ends_with("\n" + c.last_line + "\n")) << run.output;
        EXPECT_EQ(run.output.find("FRAMES"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("SHIFTED"), std::string::npos) << run.output;
        EXPECT_EQ(folder_contents(dir.path()), before);
    }
}

// Which way BUMPSEQ walks onto its own prefix decides whether frames are
// lost. Prefixes alike but for case are the same files; a shift whose
// fraction the single-precision sum rounds away lands on whole frames like
// the shift 1; a negative shift lands on frames already copied and keeps
// the ascending order. Frames ABCD0001 to ABCD0006 before each run.
TEST(CopyToolsPiped, BumpseqOntoItsOwnFramesKeepsEverySource) {
    struct Case {
        std::string answers;
        // For each frame afterwards, the number of the frame whose bytes it
        // holds.
        std::map<int, int> holds;
    } cases[] = {
        {"ABCD\nabcd\n1\n5\n1\n", {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"ABCD\nABCD\n1\n5\n1.0000001\n", {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"ABCD\nABCD\n1\n4\n2\n", {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 3}, {6, 4}}},
        {"ABCD\nABCD\n2\n6\n-1\n", {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        TempDir dir;
        put_frames(dir.path(), "ABCD", 1, 6);
        const FolderContents before = folder_contents(dir.path());
        PipedRun run = run_piped(program("bumpseq"), in_folder(dir, {{"COPYCMD", "/Y"}}), c.answers);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        FolderContents expected;
        const auto name = [](int n) { return "ABCD000" + std::to_string(n) + ".TGA"; };
        for (const auto& [frame, source] : c.holds) expected[name(frame)] = before.at(name(source));
        EXPECT_EQ(folder_contents(dir.path()), expected);
    }
}

// What reaches the interpreter, seen by one that only writes down its
// arguments: the exact command lines, in the order they ran, each as the one
// argument after "/C". Names the real interpreter would refuse (a fraction,
// a minus sign) show here as the tools build them.
TEST(CopyToolsPiped, CommandLinesReachTheInterpreterAsBuiltAndInOrder) {
    struct Case {
        std::string tool;
        std::string answers;
        std::vector<std::string> lines;
    } cases[] = {
        // Halves land between the frames: nothing to overtake, ascending.
        {"bumpseq", "ABCD\nABCD\n1\n3\n.5\n",
         {"COPY ABCD0001.TGA ABCD0001.5.TGA", "COPY ABCD0002.TGA ABCD0002.5.TGA",
          "COPY ABCD0003.TGA ABCD0003.5.TGA"}},
        {"bumpseq", "ABCD\nABCD\n1\n3\n1\n",
         {"COPY ABCD0003.TGA ABCD0004.TGA", "COPY ABCD0002.TGA ABCD0003.TGA",
          "COPY ABCD0001.TGA ABCD0002.TGA"}},
        {"bumpseq", "ABCD\nWXYZ\n2\n3\n-5\n",
         {"COPY ABCD0002.TGA WXYZ000-3.TGA", "COPY ABCD0003.TGA WXYZ000-2.TGA"}},
        {"bumpseq", "ABCD\nWXYZ\n1002\n1002\n-3\n", {"COPY ABCD1002.TGA WXYZ0999.TGA"}},
        {"dupeseq", "AB\n\n3\n3\n", {"COPY AB0003.TGA 0003.TGA"}},
        {"dupeseq", "A$(touch${IFS}x)B\nW;X|Y>Z&\n1\n1\n",
         {"COPY A$(touch${IFS}x)B0001.TGA W;X|Y>Z&0001.TGA"}},
        {"nameseq", "ABCD\nWXYZ\n\n1\n", {"REN ABCD0000.TGA WXYZ0000.TGA", "REN ABCD0001.TGA WXYZ0001.TGA"}},
        {"dummyseq", "ABCD\n12345\n12345\n", {"COPY BLACK.TGA ABCD12345.TGA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.answers);
        TempDir dir;
        const auto recorder = dir / "recorder";
        write_file(recorder, "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> \"$COMMAND_LOG\"\n");
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        const auto log = dir / "commands.log";
        write_file(log, "");
        write_file(dir / "BLACK.TGA", "template");
        PipedRun run = run_piped(
            program(c.tool),
            in_folder(dir, {{"COMSPEC", recorder.string()}, {"COMMAND_LOG", log.string()}}),
            c.answers);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        std::string expected;
        for (const std::string& line : c.lines) expected += "2|/C|" + line + "\n";
        EXPECT_EQ(read_file(log), expected);
    }
}

}  // namespace
}  // namespace seq::test
