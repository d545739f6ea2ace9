// What the copy tools promise beyond their screens: a typed prefix never
// changes what a command does, a run whose commands failed never looks like
// one that worked, one Ctrl+C ends the whole run, and a shift onto the same
// folder, however it is spelled, never copies a frame already replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>

#include "tests/e2e/copytools/frame_folder.h"
#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/tool_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

LaunchOptions in_folder(const std::filesystem::path& cwd, std::map<std::string, std::string> env) {
    LaunchOptions options;
    options.cwd = cwd;
    options.unset_env = {"COMSPEC", "COPYCMD"};
    options.env = std::move(env);
    return options;
}

// An interpreter that writes down each command line and ends with the
// status that STATUS_<frame number> names (0 when none does), so that a
// test decides how each frame's command went.
std::filesystem::path write_scripted_interpreter(const TempDir& dir) {
    const auto path = dir / "interpreter";
    write_file(path,
               "#!/bin/sh\n"
               "printf '%s\\n' \"$2\" >> \"$COMMAND_LOG\"\n"
               "for word in $2; do :; done\n"
               "n=$(printf '%s' \"$word\" | tr -dc '0-9' | sed 's/^0*//')\n"
               "eval \"status=\\${STATUS_$n:-0}\"\n"
               "exit $status\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

struct ToolAnswers {
    std::string tool;
    std::string answers;  // with PREFIX where the prefix under test goes
};

std::string upper_case(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string with_prefix(std::string answers, const std::string& prefix) {
    const auto at = answers.find("PREFIX");
    return answers.replace(at, 6, prefix);
}

// A blank, a tab or a double quote would split the name into other words
// (a prefix "/Y ABCD" would smuggle in the leave to replace), a control
// byte could cut the line: no command runs, the tool stops at once. The
// line it leaves on standard error names the prefix with its control bytes
// written out, so that none reaches the terminal.
TEST(CopyToolsSoundness, PrefixesNoCommandLineCanCarryAreBadFileNames) {
    const ToolAnswers tools[] = {
        {"dupeseq", "PREFIX\nWXYZ\n1\n2\n"}, {"dupeseq", "ABCD\nPREFIX\n1\n2\n"},
        {"nameseq", "PREFIX\nWXYZ\n1\n2\n"}, {"nameseq", "ABCD\nPREFIX\n1\n2\n"},
        {"bumpseq", "PREFIX\nWXYZ\n1\n2\n5\n"}, {"bumpseq", "ABCD\nPREFIX\n1\n2\n5\n"},
        {"dummyseq", "PREFIX\n1\n2\n"},         {"playseq", "PREFIX\n1\n2\n1\n"},
    };
    const std::pair<std::string, std::string> prefixes[] = {
        {"/Y ABCD", "/Y ABCD"},          {"AB\tCD", "AB\\x09CD"},
        {"AB\"CD", "AB\"CD"},            {std::string("WX\0YZ", 5), "WX\\x00YZ"},
        {"AB\x01" "CD", "AB\\x01CD"},    {"AB\x7f" "CD", "AB\\x7fCD"},
        {"AB\x1b" "CD", "AB\\x1bCD"}};
    for (const ToolAnswers& t : tools) {
        for (const auto& [prefix, named] : prefixes) {
            SCOPED_TRACE(t.tool + " " + t.answers.substr(0, t.answers.find('\n')) + " with a " +
                         std::to_string(static_cast<unsigned char>(prefix[2])));
            TempDir dir;
            put_frames(dir.path(), "ABCD", 1, 2);
            write_file(dir / "BLACK.TGA", "template");
            const auto log = dir / "commands.log";
            const FolderContents before = folder_contents(dir.path());
            const PipedRun run = run_piped(
                program(t.tool),
                in_folder(dir.path(), {{"COMSPEC", write_scripted_interpreter(dir).string()},
                                       {"COMMAND_LOG", log.string()}}),
                with_prefix(t.answers, prefix));
            EXPECT_EQ(run.exit_code, 64) << run.output;
            EXPECT_TRUE(has_report_line(run.output, "Bad file name", t.tool == "dummyseq" ? "DUMMY" : upper_case(t.tool)))
                << run.output;
            EXPECT_TRUE(run.output.ends_with("\n" + t.tool + ": " + named + ": Bad file name\n")) << run.output;
            EXPECT_FALSE(std::filesystem::exists(log));
            FolderContents after = folder_contents(dir.path());
            after.erase("interpreter");
            EXPECT_EQ(after, before);
        }
    }
}

// Drives, folders and long prefixes still reach the interpreter unchanged.
TEST(CopyToolsSoundness, PrefixesWithFoldersAndLongPrefixesReachTheInterpreterUnchanged) {
    const std::string long_prefix(98, 'P');
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\FRAMES\\ABCD", "COPY C:\\FRAMES\\ABCD0001.TGA WXYZ0001.TGA"},
        {"/srv/render/ABCD", "COPY /srv/render/ABCD0001.TGA WXYZ0001.TGA"},
        {long_prefix, "COPY " + long_prefix + "0001.TGA WXYZ0001.TGA"},
    };
    for (const auto& [prefix, line] : cases) {
        SCOPED_TRACE(prefix);
        TempDir dir;
        const auto log = dir / "commands.log";
        const PipedRun run = run_piped(
            program("dupeseq"),
            in_folder(dir.path(), {{"COMSPEC", write_scripted_interpreter(dir).string()},
                                   {"COMMAND_LOG", log.string()}}),
            prefix + "\nWXYZ\n1\n1\n");
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(read_file(log), line + "\n");
    }
}

// The interpreter's statuses: 0 done, 3 an existing frame kept without
// leave to replace it (no failure: filling gaps is DUMMY's main use), 4 a
// read-only frame kept although replacing was allowed (counted apart), any
// other a failure. A run with failures says so after its summary and ends
// with exit code 1; the first failed command line is named.
TEST(CopyToolsSoundness, FailedCommandsAreCountedAfterTheSummary) {
    struct Case {
        std::map<std::string, std::string> statuses;
        int exit_code;
        std::string last_line;  // "" when the summary stands alone
    } cases[] = {
        {{}, 0, ""},
        {{{"STATUS_2", "3"}, {"STATUS_4", "3"}}, 0, ""},
        {{{"STATUS_3", "1"}, {"STATUS_5", "255"}},
         1,
         "2 of 5 frame commands failed; the first: COPY ABCD0003.TGA WXYZ0003.TGA"},
        {{{"STATUS_2", "4"}, {"STATUS_4", "4"}}, 0, "2 existing frames kept"},
        {{{"STATUS_1", "2"}, {"STATUS_2", "4"}, {"STATUS_3", "3"}},
         1,
         "1 of 5 frame commands failed; the first: COPY ABCD0001.TGA WXYZ0001.TGA; "
         "1 existing frame kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_line);
        TempDir dir;
        const auto log = dir / "commands.log";
        auto env = c.statuses;
        env["COMSPEC"] = write_scripted_interpreter(dir).string();
        env["COMMAND_LOG"] = log.string();
        const PipedRun run = run_piped(program("dupeseq"), in_folder(dir.path(), env), "ABCD\nWXYZ\n1\n5\n");
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        const std::string summary = "              FRAMES  1 TO  5 \n";
        EXPECT_TRUE(run.output.ends_with(summary + (c.last_line.empty() ? "" : c.last_line + "\n")))
            << run.output;
    }
}

// Runs that failed for every frame, with the real interpreter.
TEST(CopyToolsSoundness, RunsWhoseEveryCommandFailedEndWithExitCodeOne) {
    struct Case {
        std::string tool;
        std::string answers;
        std::string last_line;
    } cases[] = {
        {"dupeseq", "NONE\nWXYZ\n1\n3\n", "3 of 3 frame commands failed; the first: COPY NONE0001.TGA WXYZ0001.TGA"},
        {"nameseq", "NONE\nWXYZ\n1\n2\n", "2 of 2 frame commands failed; the first: REN NONE0001.TGA WXYZ0001.TGA"},
        {"dummyseq", "NOSUCH/ABCD\n7\n7\n",
         "1 of 1 frame command failed; the first: COPY BLACK.TGA NOSUCH/ABCD0007.TGA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        TempDir dir;
        write_file(dir / "BLACK.TGA", "template");
        const PipedRun run = run_piped(program(c.tool), in_folder(dir.path(), {}), c.answers);
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_TRUE(run.output.ends_with(c.last_line + "\n")) << run.output;
    }
}

// Started by a parent that ignores SIGCHLD (a `trap '' CHLD` in bash, some
// Python programs), the tool still learns how each command ended: a missing
// frame is a failed command, not a success.
TEST(CopyToolsSoundness, AFailedCommandCountsWhenTheParentIgnoresSigchld) {
    TempDir dir;
    put_frames(dir.path(), "ABCD", 1, 1);
    put_frames(dir.path(), "ABCD", 3, 3);
    LaunchOptions options = in_folder(dir.path(), {});
    options.ignored_signals = {SIGCHLD};
    const PipedRun run = run_piped(program("dupeseq"), options, "ABCD\nWXYZ\n1\n3\n");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(run.output.ends_with(
        "              FRAMES  1 TO  3 \n"
        "1 of 3 frame commands failed; the first: COPY ABCD0002.TGA WXYZ0002.TGA\n"))
        << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "WXYZ0003.TGA"));
}

// DUMMY's main use: placeholders around the frames already rendered. On a
// pipe without /Y the interpreter keeps every existing frame, which is no
// failure; a read-only frame with leave to replace is kept and counted.
TEST(CopyToolsSoundness, DummyFillsTheGapsAndKeepsWhatIsThere) {
    TempDir dir;
    put_frames(dir.path(), "ABCD", 2, 3);
    write_file(dir / "BLACK.TGA", "template");
    const FolderContents before = folder_contents(dir.path());
    const PipedRun run = run_piped(program("dummyseq"), in_folder(dir.path(), {}), "ABCD\n1\n4\n");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("              FRAMES  1 TO  4 \n")) << run.output;
    FolderContents expected = before;
    expected["ABCD0001.TGA"] = "template";
    expected["ABCD0004.TGA"] = "template";
    EXPECT_EQ(folder_contents(dir.path()), expected);

    std::filesystem::permissions(dir / "ABCD0002.TGA", std::filesystem::perms::owner_read);
    const PipedRun replacing =
        run_piped(program("dummyseq"), in_folder(dir.path(), {{"COPYCMD", "/Y"}}), "ABCD\n1\n4\n");
    EXPECT_EQ(replacing.exit_code, 0) << replacing.output;
    EXPECT_TRUE(replacing.output.ends_with("              FRAMES  1 TO  4 \n1 existing frame kept\n"))
        << replacing.output;
    EXPECT_EQ(read_file(dir / "ABCD0002.TGA"), before.at("ABCD0002.TGA"));
    EXPECT_EQ(read_file(dir / "ABCD0003.TGA"), "template");
}

// Every frame DUMMY makes is a copy of BLACK.TGA: without it, or with a
// folder or a dangling link of that name, no copy could work, so the run
// stops before its first frame with "File not found" and runs nothing. The
// template is found ignoring case, as COPY finds it; a run that copies no
// template (a range without frames, --hold over a range whose first frame
// exists) needs none and ends with its summary.
TEST(CopyToolsSoundness, DummyWithoutItsTemplateStopsBeforeTheFirstFrame) {
    struct Case {
        std::string what;
        std::function<void(const TempDir&)> make;
        int exit_code;
        std::string range = "1\n240\n";
        std::size_t commands = 240;  // when it ends with its summary
        std::vector<std::string> args = {};
    } cases[] = {
        {"no template", [](const TempDir&) {}, 53},
        {"a folder in its place", [](const TempDir& d) { std::filesystem::create_directory(d / "BLACK.TGA"); }, 53},
        {"a dangling link in its place",
         [](const TempDir& d) { std::filesystem::create_symlink(d / "gone.tga", d / "BLACK.TGA"); }, 53},
        {"the template in lower case", [](const TempDir& d) { write_file(d / "black.tga", "template"); }, 0},
        {"no template for no frames", [](const TempDir&) {}, 0, "5\n3\n", 0},
        {"no template, held from the first frame",
         [](const TempDir& d) { put_frames(d.path(), "ABCD", 1, 1); }, 0, "1\n3\n", 2, {"--hold"}},
        {"no template, held but the first frame a gap",
         [](const TempDir& d) { put_frames(d.path(), "ABCD", 2, 2); }, 53, "1\n3\n", 0, {"--hold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const auto log = dir / "commands.log";
        LaunchOptions options = in_folder(dir.path(), {{"COMSPEC", write_scripted_interpreter(dir).string()},
                                                       {"COMMAND_LOG", log.string()}});
        options.args = c.args;
        const PipedRun run = run_piped(program("dummyseq"), options, "ABCD\n" + c.range);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        if (c.exit_code == 0) {
            const std::string lines = std::filesystem::exists(log) ? read_file(log) : "";
            EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')), c.commands);
            EXPECT_NE(run.output.find("DUMMY FILE SEQUENCE ABCD CREATED"), std::string::npos) << run.output;
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_NE(run.output.find("       Enter the Last Dummy Frame ? " + c.range.substr(c.range.find('\n') + 1) +
                                  "\n\n" + report_words("File not found", "DUMMY")),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("CREATED"), std::string::npos) << run.output;
        EXPECT_TRUE(run.output.ends_with("\ndummyseq: BLACK.TGA: File not found\n")) << run.output;
    }
}

// BUMPSEQ onto its own frames with leave to replace them, the new prefix
// spelled as another path to the same folder: every frame ends up holding
// the frame it was shifted from, none holds one replaced before it was read.
TEST(CopyToolsSoundness, BumpseqOntoTheSameFolderSpelledAnotherWayLosesNoFrame) {
    TempDir dir;
    const auto folder = dir / "f1";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory_symlink("f1", dir / "link");
    const std::string spellings[] = {"C:ABCD", ".\\ABCD", "./ABCD", "../f1/ABCD",
                                     (folder / "ABCD").string(), "../link/ABCD", "abcd"};
    struct Shift {
        std::string answer;
        std::map<std::string, int> holds;  // file name -> frame whose bytes it holds
    } shifts[] = {
        {"1", {{"ABCD0001.TGA", 1}, {"ABCD0002.TGA", 1}, {"ABCD0003.TGA", 2}, {"ABCD0004.TGA", 3}, {"ABCD0005.TGA", 4}}},
        {"-1", {{"ABCD0000.TGA", 1}, {"ABCD0001.TGA", 2}, {"ABCD0002.TGA", 3}, {"ABCD0003.TGA", 4}, {"ABCD0004.TGA", 4}}},
        {".5", {{"ABCD0001.TGA", 1}, {"ABCD0002.TGA", 2}, {"ABCD0003.TGA", 3}, {"ABCD0004.TGA", 4},
                {"ABCD0001.5.TGA", 1}, {"ABCD0002.5.TGA", 2}, {"ABCD0003.5.TGA", 3}, {"ABCD0004.5.TGA", 4}}},
    };
    for (const std::string& spelling : spellings) {
        for (const Shift& shift : shifts) {
            SCOPED_TRACE(spelling + " shifted by " + shift.answer);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::remove(entry.path());
            put_frames(folder, "ABCD", 1, 4);
            const FolderContents before = folder_contents(folder);
            const PipedRun run = run_piped(program("bumpseq"), in_folder(folder, {{"COPYCMD", "/Y"}}),
                                           "ABCD\n" + spelling + "\n1\n4\n" + shift.answer + "\n");
            EXPECT_EQ(run.exit_code, 0) << run.output;
            // New long names keep the case they were typed in ("abcd0001.5.TGA").
            FolderContents expected, found;
            for (const auto& [name, frame] : shift.holds) {
                char source[16];
                std::snprintf(source, sizeof source, "ABCD%04d.TGA", frame);
                expected[name] = before.at(source);
            }
            for (const auto& [name, bytes] : folder_contents(folder)) found[upper_case(name)] = bytes;
            EXPECT_EQ(found, expected);
        }
    }
}

class CopyToolsBreak : public ::testing::Test {
protected:
    std::unique_ptr<PtySession> start(std::string_view tool, std::map<std::string, std::string> env = {}) {
        return PtySession::start(program(tool), in_folder(dir.path(), std::move(env)));
    }

    std::size_t count_with_prefix(std::string_view prefix) const {
        std::size_t n = 0;
        for (const std::string& name : list_dir(dir.path())) n += name.starts_with(prefix);
        return n;
    }

    // Ctrl+C typed on the terminal reaches its whole foreground group: the
    // tool and the command it waits for.
    void break_once_started(PtySession& s, std::string_view made, std::size_t at_least) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (count_with_prefix(made) < at_least && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(count_with_prefix(made), at_least);
        s.type("\x03");
        expect_break_stop_and_end(s);
        EXPECT_EQ(s.screen_text().find("FRAMES"), std::string::npos) << s.screen_text();
    }

    // The frames made are exactly 1..k, each whole; nothing else is there.
    void expect_frames_one_to_k(const FolderContents& sources, std::string_view made, bool moved) {
        const FolderContents after = folder_contents(dir.path());
        const std::size_t k = count_with_prefix(made);
        EXPECT_GT(k, 0u);
        EXPECT_LT(k, 300u);
        for (int n = 1; n <= 300; ++n) {
            char source[16], target[16];
            std::snprintf(source, sizeof source, "ABCD%04d.TGA", n);
            std::snprintf(target, sizeof target, "%s%04d.TGA", std::string(made).c_str(), n);
            const bool done = static_cast<std::size_t>(n) <= k;
            ASSERT_EQ(after.count(target), done ? 1u : 0u) << target << " with " << k << " made";
            if (done) {
                EXPECT_EQ(after.at(target), sources.at(source)) << target;
            }
            EXPECT_EQ(after.count(source), moved && done ? 0u : 1u) << source;
        }
        EXPECT_EQ(after.size(), moved ? 300u : 300u + k);
    }

    TempDir dir;
};

void put_large_frames(const std::filesystem::path& dir, int count) {
    for (int n = 1; n <= count; ++n) {
        char name[24];  // room for any int
        std::snprintf(name, sizeof name, "ABCD%04d.TGA", n);
        write_file(dir / name, frame_bytes(name) + std::string(64 * 1024, static_cast<char>(n)));
    }
}

// DUPESEQ copies, NAMESEQ renames: either way the frames done are exactly
// 1..k, each whole, and the others untouched.
TEST_F(CopyToolsBreak, DupeseqAndNameseqStopAtTheFrameTheyWereAtAndLeaveNoHole) {
    struct Case {
        std::string tool;
        std::string verb;  // as the prompts say it
        bool moves;
    } cases[] = {{"dupeseq", "Copy", false}, {"nameseq", "Rename", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        for (const std::string& name : list_dir(dir.path())) std::filesystem::remove(dir / name);
        put_large_frames(dir.path(), 300);
        const FolderContents sources = folder_contents(dir.path());
        auto s = start(c.tool);
        answer(*s, "of File to " + c.verb + " ? ", "ABCD");
        answer(*s, "of New File ? ", "WXYZ");
        answer(*s, "First Frame to " + c.verb + " ? ", "1");
        answer(*s, "Last Frame to " + c.verb + " ? ", "300");
        break_once_started(*s, "WXYZ", 20);
        expect_frames_one_to_k(sources, "WXYZ", c.moves);
    }
}

// Ctrl+C at the interpreter's question whether to replace ends the run,
// not only that frame's copy.
TEST_F(CopyToolsBreak, CtrlCAtTheOverwriteQuestionEndsTheRun) {
    put_frames(dir.path(), "ABCD", 1, 3);
    put_frames(dir.path(), "WXYZ", 1, 3);
    const FolderContents before = folder_contents(dir.path());
    auto s = start("dupeseq");
    answer(*s, "of File to Copy ? ", "ABCD");
    answer(*s, "of New File ? ", "WXYZ");
    answer(*s, "First Frame to Copy ? ", "1");
    answer(*s, "Last Frame to Copy ? ", "3");
    ASSERT_TRUE(s->wait_for_text("Overwrite WXYZ0001.TGA (Yes/No/All/Keep all)? ")) << s->screen_text();
    ASSERT_TRUE(s->wait_until_reading());
    s->type("\x03");
    expect_break_stop_and_end(*s);
    EXPECT_EQ(s->screen_text().find("WXYZ0002"), std::string::npos) << s->screen_text();
    EXPECT_EQ(folder_contents(dir.path()), before);
}

// A range of millions starts at once: nothing is worked out per frame
// before the first command, and Ctrl+C ends it at once.
TEST_F(CopyToolsBreak, AHugeRangeStartsAtOnceAndStopsAtOnce) {
    const auto log = dir / "commands.log";
    write_file(log, "");
    auto s = start("bumpseq", {{"COMSPEC", write_scripted_interpreter(dir).string()},
                               {"COMMAND_LOG", log.string()}});
    answer(*s, "Images to Shift ? ", "ABCD");
    answer(*s, "New Shifted Images ? ", "ABCD");
    answer(*s, "First Frame to be Shifted ? ", "1");
    answer(*s, "Last Frame to Shifted ? ", "16777216");
    answer(*s, "Shift Value for the Frames ? ", "1");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (read_file(log).size() < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // Last frame first: the copy of the highest frame runs first.
    EXPECT_TRUE(read_file(log).starts_with("COPY ABCD1.677722E+07.TGA ABCD1.677722E+07.TGA\n")) << read_file(log);
    s->type("\x03");
    expect_break_stop_and_end(*s);
}

}  // namespace
}  // namespace seq::test
