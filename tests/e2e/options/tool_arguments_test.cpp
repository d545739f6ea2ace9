// The nine tools take their answers as arguments: a run with arguments is
// the run with those answers typed, screens and files included; an
// argument that would not be accepted as the typed answer ends the tool
// before its first screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

// Every file of the folder with its bytes, in name order.
std::vector<std::pair<std::string, std::string>> folder_contents(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : list_dir(dir.path())) contents.emplace_back(name, read_file(dir / name));
    return contents;
}

void put_frames(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) write_file(dir / name, "frame " + name);
}

struct ToolRun {
    PipedRun piped;
    std::vector<std::pair<std::string, std::string>> files;
};

ToolRun run_in_fresh_folder(const std::string& tool, const std::vector<std::string>& frames,
                        const std::vector<std::string>& args, const std::string& input) {
    TempDir dir;
    put_frames(dir, frames);
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = args;
    options.env["TARGPLUS"] = (dir.path().parent_path() / "no-board-here").string();
    ToolRun run;
    run.piped = run_piped(program(tool), options, input);
    run.files = folder_contents(dir);
    return run;
}

std::string lines(const std::vector<std::string>& answers, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < answers.size(); ++i) text += answers[i] + "\n";
    return text;
}

// All answers piped, all as arguments, and the first half as arguments with
// the rest piped: one output, one folder afterwards.
TEST(ToolArguments, ArgumentsAnswerAsTheTypedLinesWould) {
    struct Case {
        std::string tool;
        std::vector<std::string> frames;
        std::vector<std::string> answers;
        std::vector<std::string> before_answers = {};  // options in front
        int exit_code = 0;
    };
    const std::vector<std::string> abcd = {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA"};
    const std::vector<Case> cases = {
        {"listseq", {}, {"ANIM", "  ABCD", "1", "3"}},
        {"dupeseq", abcd, {"ABCD", "WXYZ", "1", "3"}},
        {"nameseq", abcd, {"ABCD", "WXYZ", "2", "3"}},
        // A shift that begins with "-" is still an answer behind the others.
        {"bumpseq", abcd, {"ABCD", "WXYZ", "1", "3", "-5"}},
        {"dummyseq", {"BLACK.TGA", "ABCD0002.TGA"}, {"ABCD", "1", "3"}},
        {"unpadseq", abcd, {"ABCD", "1", "2"}},
        {"padseq", {"ABCD1.TGA", "ABCD2.TGA"}, {"ABCD", "1", "2"}},
        {"wipeseq", abcd, {"ABCD", "2", "3"}},
        // Without a board the first frame's viewer says so and the run
        // stops there with "Device unavailable".
        {"playseq", abcd, {"ABCD", "3", "1", "-1"}, {}, 68},
        // After "--" the first answer may begin with "-" too.
        {"dupeseq", {"-AB0001.TGA"}, {"-AB", "WXYZ", "1", "1"}, {"--"}},
        // A quoted answer keeps its comma, as typed.
        {"listseq", {}, {"ANIM", "\"A,B\"", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.answers.front());
        const ToolRun typed = run_in_fresh_folder(c.tool, c.frames, {}, lines(c.answers, 0));
        EXPECT_EQ(typed.piped.exit_code, c.exit_code) << typed.piped.output;

        std::vector<std::string> all = c.before_answers;
        all.insert(all.end(), c.answers.begin(), c.answers.end());
        const ToolRun given = run_in_fresh_folder(c.tool, c.frames, all, "");
        EXPECT_EQ(given.piped.exit_code, typed.piped.exit_code);
        EXPECT_EQ(given.piped.output, typed.piped.output);
        EXPECT_EQ(given.files, typed.files);

        const std::size_t half = c.answers.size() / 2;
        std::vector<std::string> some = c.before_answers;
        some.insert(some.end(), c.answers.begin(), c.answers.begin() + static_cast<std::ptrdiff_t>(half));
        const ToolRun mixed = run_in_fresh_folder(c.tool, c.frames, some, lines(c.answers, half));
        EXPECT_EQ(mixed.piped.exit_code, typed.piped.exit_code);
        EXPECT_EQ(mixed.piped.output, typed.piped.output);
        EXPECT_EQ(mixed.files, typed.files);
    }
}

// On a terminal the answers given as arguments stand on the screen where
// the typed ones would, and the questions left over are asked there.
TEST(ToolArguments, TerminalScreenIsTheScreenOfTheTypedRun) {
    const auto final_screen = [](const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& typing) {
        TempDir dir;
        put_frames(dir, {"ABCD0001.TGA", "ABCD0002.TGA"});
        LaunchOptions options;
        options.cwd = dir.path();
        options.args = args;
        auto session = PtySession::start(program("dupeseq"), options);
        for (const auto& [prompt, text] : typing) answer(*session, prompt, text);
        EXPECT_TRUE(session->wait_for_exit()) << session->screen_text();
        EXPECT_EQ(session->exit_code(), 0);
        EXPECT_EQ(list_dir(dir.path()),
                  (std::vector<std::string>{"ABCD0001.TGA", "ABCD0002.TGA", "WXYZ0001.TGA", "WXYZ0002.TGA"}));
        return session->screen_rows();
    };
    const auto typed = final_screen({}, {{"Enter First Four Letters of File to Copy ? ", "ABCD"},
                                         {"Enter First Four Letters of New File ? ", "WXYZ"},
                                         {"Enter the First Frame to Copy ? ", "1"},
                                         {"Enter the Last Frame to Copy ? ", "2"}});
    const auto half = final_screen({"ABCD", "WXYZ"}, {{"Enter the First Frame to Copy ? ", "1"},
                                                       {"Enter the Last Frame to Copy ? ", "2"}});
    const auto all = final_screen({"ABCD", "WXYZ", "1", "2"}, {});
    EXPECT_EQ(half, typed);
    EXPECT_EQ(all, typed);
    EXPECT_NE(std::find(typed.begin(), typed.end(), "              FRAMES  1 TO  2"), typed.end());
}

// An argument that could not be the typed answer, an option the tool does
// not know and one argument too many: one line on standard error, exit
// code 2, no screen and nothing done to the frames.
TEST(ToolArguments, UnacceptableArgumentEndsTheToolBeforeItsFirstScreen) {
    struct Case {
        std::string tool;
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"dupeseq", {"ABCD", "WXYZ", "1", "x"}, "the answer 'x' to LAST is no number"},
        {"nameseq", {"ABCD", "WXYZ", "1,2"}, "the answer '1,2' to FIRST is no number"},
        {"playseq", {"ABCD", "1", "2", "1E40"}, "'1E40' to STEP would get \"Overflow\""},
        {"listseq", {"AN,IM"}, "the answer 'AN,IM' to LIST would get \"Redo from start\""},
        {"wipeseq", {"\"AB\" CD"}, "to PREFIX would get \"Redo from start\""},
        {"dummyseq", {"AB\x1b[2J"}, "'AB\\x1b[2J' to PREFIX holds a control character"},
        {"padseq", {std::string(256, 'A')}, "longer than the 255 characters of an answer"},
        {"unpadseq", {"ABCD", "1", "2", "3"}, "too many arguments: 4 answers to 3 questions"},
        {"bumpseq", {"-5"}, "unknown option '-5'"},
        {"wipeseq", {"--frobnicate", "ABCD"}, "unknown option '--frobnicate'"},
        {"wipeseq", {"--help", "ABCD"}, "'--help' takes no other argument"},
        {"listseq", {"--", "--version", "ABCD", "1", "2", "3"}, "too many arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.says);
        const ToolRun run = run_in_fresh_folder(c.tool, {"ABCD0001.TGA", "ABCD0002.TGA"}, c.args, "ABCD\n1\n2\n");
        EXPECT_EQ(run.piped.exit_code, 2);
        const std::string& out = run.piped.output;
        EXPECT_EQ(out.rfind(c.tool + ": ", 0), 0u) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        EXPECT_EQ(run.files.size(), 2u);
        EXPECT_EQ(run.files.front(), (std::pair<std::string, std::string>{"ABCD0001.TGA", "frame ABCD0001.TGA"}));
    }
}

}  // namespace
}  // namespace seq::test
