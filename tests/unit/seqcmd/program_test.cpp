#include <sys/stat.h>

#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/seqcmd/seqcmd_fixture.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

using ::testing::HasSubstr;

// A program that prints each argument on a line of its own and ends with 3.
constexpr std::string_view echo_args =
    "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\nexit 3\n";

void put_program(const std::filesystem::path& path, std::string_view script) {
    write_file(path, script);
    ::chmod(path.c_str(), 0755);
}

class ProgramTest : public SeqcmdTest {
protected:
    ProgramTest() {
        std::filesystem::create_directory(tools.path() / "bin");
        put_program(tools / "bin/echoargs", echo_args);
    }
    PipedRun run_with_path(const std::string& line, const std::string& path) {
        return run(line, {{"PATH", path}});
    }
    TempDir tools;
};

TEST_F(ProgramTest, FoundOnPathIgnoringCaseWithItsArgumentsAndExitCode) {
    const PipedRun r =
        run_with_path("ECHOARGS one \"two  three\"\tfour>five", (tools / "bin").string());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.output, "<one>\n<two  three>\n<four>five>\n");
}

// Whoever started seqcmd may have left SIGCHLD ignored; the program it runs
// in its place must not inherit that, or every wait of its own would fail.
TEST_F(ProgramTest, TheProgramGetsSigchldWithItsDefaultAction) {
    LaunchOptions o = options({{"PATH", "/usr/bin:/bin"}});
    o.args = {"/C", "GREP SigIgn /proc/self/status"};
    o.ignored_signals = {SIGCHLD, SIGUSR1};
    const PipedRun r = run_piped(program("seqcmd"), o, "");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const unsigned long long ignored = std::stoull(r.output.substr(r.output.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGCHLD - 1)), 0u) << r.output;
    // Only SIGCHLD is taken back: what else the parent ignores stays so.
    EXPECT_NE(ignored & (1ull << (SIGUSR1 - 1)), 0u) << r.output;
}

TEST_F(ProgramTest, NotFound) {
    const PipedRun r = run_with_path("NOSUCHPROGRAM x", (tools / "bin").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.output, HasSubstr("Bad command or file name"));
}

TEST_F(ProgramTest, APathEntryThatIsNotExecutableIsPassedOver) {
    std::filesystem::create_directory(tools.path() / "first");
    write_file(tools / "first/echoargs", "not a program");  // no execute permission
    const PipedRun r = run_with_path("echoargs x", (tools / "first").string() + ":" +
                                                        (tools / "bin").string());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.output, "<x>\n");
}

// A frame folder must not be able to put a program in place of a tool: the
// current directory is never searched, not even through "", "." or a
// relative PATH entry.
TEST_F(ProgramTest, NeverRunsAProgramFromTheCurrentDirectory) {
    put_program(dir / "framehelp", "#!/bin/sh\ntouch RAN\n");
    std::filesystem::create_directory(dir / "rel");
    put_program(dir / "rel/framehelp", "#!/bin/sh\ntouch RAN\n");
    for (const std::string& path :
         std::vector<std::string>{"", ":", ".", "rel", (tools / "bin").string() + ":."}) {
        SCOPED_TRACE("PATH=" + path);
        const PipedRun r = run_with_path("FRAMEHELP ABCD0007", path);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, HasSubstr("Bad command or file name"));
        EXPECT_FALSE(std::filesystem::exists(dir / "RAN"));
    }
}

// PLAYSEQ's line PICLOAD ABCD0007 reaches the picload installed beside the
// interpreter, before anything on PATH.
TEST_F(ProgramTest, FindsTheProgramBesideTheInterpreterFirst) {
    const auto installed = tools.path() / "installed";
    std::filesystem::create_directory(installed);
    std::filesystem::copy_file(program("seqcmd"), installed / "seqcmd");
    put_program(installed / "picload", "#!/bin/sh\necho \"beside: $1\"\n");
    put_program(tools / "bin/picload", "#!/bin/sh\necho \"on path: $1\"\n");

    LaunchOptions o = options({{"PATH", (tools / "bin").string()}});
    o.args = {"/C", "PICLOAD ABCD0007"};
    const PipedRun r = run_piped(installed / "seqcmd", o, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "beside: ABCD0007\n");
}

TEST_F(ProgramTest, AnExplicitPathIsRunAsGiven) {
    put_program(dir / "local.sh", "#!/bin/sh\necho local\n");
    const PipedRun r = run_with_path("./LOCAL.SH", "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "local\n");
}

TEST_F(ProgramTest, AnEmptyLineDoesNothing) {
    for (const char* line : {"", "   \t "}) {
        const PipedRun r = run(line);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.output, "");
    }
}

}  // namespace
}  // namespace seq::test
