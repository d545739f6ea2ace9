#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "shared/command_bridge.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class RunCommandLineTest : public ::testing::Test {
protected:
    // The probe tool with COMSPEC naming the built interpreter (or unset).
    PipedRun run_probe(const std::string& line, std::map<std::string, std::string> env = {},
                       std::filesystem::path probe = BRIDGE_PROBE) {
        LaunchOptions o;
        o.cwd = dir.path();
        o.args = {line};
        o.env = std::move(env);
        o.unset_env = {"COPYCMD"};
        if (!o.env.count("COMSPEC")) o.unset_env.push_back("COMSPEC");
        return run_piped(probe, o, "");
    }
    std::map<std::string, std::string> with_seqcmd() const {
        return {{"COMSPEC", program("seqcmd").string()}};
    }

    TempDir dir;
};

// "COPY A.TGA " and a target name: a line of exactly `length` characters.
std::string copy_line_of_length(std::size_t length) {
    const std::string head = "COPY A.TGA ";
    return head + std::string(length - head.size() - 4, 'B') + ".TGA";
}

// What the interpreter receives is the command tail: "/C" and the line as
// one argument, blanks and quotes untouched, the longest line whole; the
// empty line's tail has no characters, and the interpreter no arguments.
TEST_F(RunCommandLineTest, TheInterpreterReceivesTheCommandTail) {
    TempDir interpreter;
    const auto recorder = interpreter / "record";
    write_file(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    const std::string cases[] = {
        "COPY ABCD0007.TGA WXYZ0007.TGA",
        "COPY \"A B.TGA\"  C.TGA /Y",
        copy_line_of_length(max_command_line),
        "",
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        const PipedRun r = run_probe(line, {{"COMSPEC", recorder.string()}});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(read_file(interpreter / "record.args"), line.empty() ? "" : "[/C][" + line + "]");
    }
}

TEST_F(RunCommandLineTest, RunsALineOf124Characters) {
    write_file(dir / "A.TGA", "a");
    const std::string line = copy_line_of_length(124);
    ASSERT_EQ(line.size(), 124u);
    const PipedRun r = run_probe(line, with_seqcmd());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("1 file(s) copied"));
    EXPECT_THAT(r.output, HasSubstr("after"));
    EXPECT_EQ(read_file(dir / line.substr(11)), "a");
}

TEST_F(RunCommandLineTest, RefusesALineOf125CharactersBeforeAnythingRuns) {
    write_file(dir / "A.TGA", "a");
    const std::string line = copy_line_of_length(125);
    ASSERT_EQ(line.size(), 125u);
    const PipedRun r = run_probe(line, with_seqcmd());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_THAT(r.output, HasSubstr("Illegal function call"));
    EXPECT_THAT(r.output, Not(HasSubstr("copied")));
    EXPECT_THAT(r.output, Not(HasSubstr("after")));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"A.TGA"});
}

TEST_F(RunCommandLineTest, AnInterpreterThatCannotStartIsIllegalFunctionCall) {
    write_file(dir / "not_a_program", "text");
    for (const std::string& comspec :
         {std::string("/no/such/seqcmd"), std::string(""), dir.path().string(),
          (dir / "not_a_program").string()}) {
        SCOPED_TRACE("COMSPEC=" + comspec);
        const PipedRun r = run_probe("REN A.TGA B.TGA", {{"COMSPEC", comspec}});
        EXPECT_EQ(r.exit_code, 5);
        EXPECT_THAT(r.output, HasSubstr("Illegal function call"));
        EXPECT_THAT(r.output, Not(HasSubstr("after")));
    }
}

// What the command does is the interpreter's business: a failing COPY shows
// its message and the tool goes on.
TEST_F(RunCommandLineTest, AFailingCommandDoesNotStopTheTool) {
    const PipedRun r = run_probe("COPY ABCD0007.TGA WXYZ0007.TGA", with_seqcmd());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.output, HasSubstr("File not found - ABCD0007.TGA"));
    EXPECT_THAT(r.output, HasSubstr("after a failed command"));
}

// With SIGCHLD ignored by whoever started the tool (the probe does not take
// the default back, as the tools do) the wait fails: a copy that worked is
// still no command known to have worked.
TEST_F(RunCommandLineTest, ACommandWhoseEndIsNotSeenCountsAsFailed) {
    write_file(dir / "A.TGA", "a");
    LaunchOptions o;
    o.cwd = dir.path();
    o.args = {"COPY A.TGA B.TGA"};
    o.env = with_seqcmd();
    o.ignored_signals = {SIGCHLD};
    const PipedRun r = run_piped(BRIDGE_PROBE, o, "");
    EXPECT_THAT(r.output, HasSubstr("after a failed command")) << r.output;
    EXPECT_EQ(read_file(dir / "B.TGA"), "a");
}

// Without COMSPEC (a lower-case comspec does not count) the tool starts the
// seqcmd installed beside itself.
TEST_F(RunCommandLineTest, WithoutComspecTheInterpreterBesideTheToolRuns) {
    TempDir installed;
    std::filesystem::copy_file(BRIDGE_PROBE, installed / "probe");
    std::filesystem::copy_file(program("seqcmd"), installed / "seqcmd");
    std::filesystem::permissions(installed / "probe", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    write_file(dir / "abcd0007.tga", "frame");
    const PipedRun r = run_probe("COPY ABCD0007.TGA WXYZ0007.TGA",
                                 {{"comspec", "/no/such/program"}}, installed / "probe");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(read_file(dir / "WXYZ0007.TGA"), "frame");
}

// On a terminal the tool ignores Ctrl+C while the interpreter runs; the
// interpreter and its program are stopped by it, and the tool goes on.
TEST_F(RunCommandLineTest, CtrlCStopsTheChildNotTheTool) {
    TempDir tools;
    write_file(tools / "sleeper", "#!/bin/sh\necho sleeping\nexec sleep 60\n");
    std::filesystem::permissions(tools / "sleeper", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    LaunchOptions o;
    o.cwd = dir.path();
    o.args = {"SLEEPER"};
    o.env = with_seqcmd();
    o.env["PATH"] = tools.path().string() + ":/usr/bin:/bin";
    auto session = PtySession::start(BRIDGE_PROBE, o);
    ASSERT_TRUE(session->wait_for_text("sleeping"));
    session->type("\x03");
    EXPECT_TRUE(session->wait_for_text("after", 20s)) << session->screen_text();
    ASSERT_TRUE(session->wait_for_exit());
    EXPECT_EQ(session->exit_code(), 0);
}

// argv cannot carry a NUL byte: the line would reach the interpreter cut
// short ("REN A.TGA WX" for "REN A.TGA WX<NUL>YZ"), so it never runs.
TEST_F(RunCommandLineTest, RefusesALineWithANulByteBeforeAnythingRuns) {
    write_file(dir / "A.TGA", "a");
    const auto recorder = dir / "recorder";
    write_file(recorder, "#!/bin/sh\necho ran >> ran.log\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    LaunchOptions o;
    o.cwd = dir.path();
    o.args = {"--stdin"};
    o.env = {{"COMSPEC", recorder.string()}};
    const PipedRun r = run_piped(BRIDGE_PROBE, o, std::string("REN A.TGA WX\0YZ", 16));
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Illegal function call"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ran.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "A.TGA"));
}

}  // namespace
}  // namespace seq::test
