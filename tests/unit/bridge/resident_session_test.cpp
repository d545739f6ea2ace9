// One interpreter for a whole run: which interpreter is kept resident, and
// what becomes of a run whose resident interpreter dies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

void make_program(const fs::path& path, const std::string& script) {
    write_file(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// The probe and seqcmd installed side by side, as the tools and seqcmd are;
// the commands' programs in a folder of their own on PATH.
class ResidentSessionTest : public ::testing::Test {
protected:
    ResidentSessionTest() {
        fs::copy_file(SESSION_PROBE, installed / "probe");
        fs::copy_file(program("seqcmd"), installed / "seqcmd");
        fs::permissions(installed / "probe", fs::perms::owner_all, fs::perm_options::add);
        // Which process started it: the resident seqcmd, or the tool itself
        // when a seqcmd run per line put the program in its own place.
        make_program(tools / "parent", "echo \"$PPID\" >> parents.log\n");
    }

    PipedRun run(const std::vector<std::string>& lines, std::map<std::string, std::string> env = {}) {
        LaunchOptions o;
        o.cwd = dir.path();
        o.args = lines;
        o.env = std::move(env);
        o.env["PATH"] = tools.path().string() + ":/usr/bin:/bin";
        o.unset_env = {"COPYCMD", "SEQ_INTERPRETER_PER_LINE", "SEQ_TEST_OTHER_INTERPRETER"};
        if (!o.env.count("COMSPEC")) o.unset_env.push_back("COMSPEC");
        return run_piped(installed / "probe", o, "");
    }

    // The probe's own id, from its first line.
    static std::string probe_id(const std::string& output) {
        const auto at = output.find("probe ");
        if (at == std::string::npos) return {};
        return output.substr(at + 6, output.find('\n', at) - at - 6);
    }

    std::vector<std::string> parents() const {
        std::istringstream in(read_file(dir / "parents.log"));
        std::vector<std::string> ids;
        for (std::string id; std::getline(in, id);) ids.push_back(id);
        return ids;
    }

    TempDir installed, tools, dir;
};

// Our own seqcmd (no COMSPEC, or one naming the same file by another
// path) serves every line of the run: one process, not the tool, starts
// both programs. Another file, even a copy of seqcmd, and the benchmarks'
// setting are started once per line, as before: each program then runs in
// its interpreter's place, a child of the tool.
TEST_F(ResidentSessionTest, OnlyOurOwnInterpreterStaysForTheRun) {
    TempDir elsewhere;
    fs::create_symlink(installed / "seqcmd", elsewhere / "link");
    fs::copy_file(program("seqcmd"), elsewhere / "seqcmd");
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool resident;
    };
    const std::vector<Case> cases = {
        {"COMSPEC unset", {}, true},
        {"COMSPEC by another path", {{"COMSPEC", (elsewhere / "link").string()}}, true},
        {"COMSPEC a copy", {{"COMSPEC", (elsewhere / "seqcmd").string()}}, false},
        {"per line asked", {{"SEQ_INTERPRETER_PER_LINE", "1"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "parents.log");
        const PipedRun r = run({"PARENT", "PARENT"}, c.env);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("line 2: 0 done"));
        const auto ids = parents();
        ASSERT_EQ(ids.size(), 2u) << r.output;
        const std::string tool = probe_id(r.output);
        if (c.resident) {
            EXPECT_EQ(ids[0], ids[1]);
            EXPECT_NE(ids[0], tool);
        } else {
            EXPECT_EQ(ids[0], tool);
            EXPECT_EQ(ids[1], tool);
        }
    }
}

// A resident interpreter killed while it carries out a line: that line
// failed (never a success), and the next line is carried out by a fresh
// one. Killed while it waits between lines: the next line is carried out
// all the same, by a fresh one.
TEST_F(ResidentSessionTest, ADeadInterpreterFailsItsLineAndTheRunGoesOn) {
    make_program(tools / "killer", "kill -KILL \"$PPID\"\n");
    make_program(tools / "later", "(sleep 0.2; kill -KILL \"$PPID\") &\n");
    write_file(dir / "A.TGA", "a");
    const PipedRun during = run({"KILLER", "REN A.TGA B.TGA", "PARENT"});
    EXPECT_EQ(during.exit_code, 0) << during.output;
    EXPECT_THAT(during.output, HasSubstr("line 1: 137 failed"));
    EXPECT_THAT(during.output, HasSubstr("line 2: 0 done"));
    EXPECT_TRUE(fs::exists(dir / "B.TGA"));

    const PipedRun between = run({"LATER", "REN B.TGA C.TGA", "PARENT"}, {{"PROBE_PAUSE_MS", "600"}});
    EXPECT_EQ(between.exit_code, 0) << between.output;
    EXPECT_THAT(between.output, HasSubstr("line 1: 0 done"));
    EXPECT_THAT(between.output, HasSubstr("line 2: 0 done"));
    EXPECT_TRUE(fs::exists(dir / "C.TGA"));
    // Both runs' third lines were started by a live resident interpreter.
    ASSERT_EQ(parents().size(), 2u);
}

// The processors a process may run on, as /proc lists them ("0-14").
std::string allowed_processors_of(const std::string& status_text) {
    std::istringstream in(status_text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
    return {};
}

// The tool and its resident interpreter keep to one processor between
// lines (they take turns, and a hand-over within one processor is cheap),
// but a line's program gets every processor the run was started with.
TEST_F(ResidentSessionTest, ALinesProgramGetsTheProcessorsTheRunHad) {
    make_program(tools / "cpus", "grep Cpus_allowed_list /proc/self/status > program.log\n");
    make_program(tools / "watch", "(sleep 0.3; grep Cpus_allowed_list /proc/$PPID/status > between.log) &\n");
    const std::string ours = allowed_processors_of(read_file("/proc/self/status"));
    ASSERT_FALSE(ours.empty());
    const PipedRun r = run({"CPUS", "WATCH", "CPUS"}, {{"PROBE_PAUSE_MS", "800"}});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(allowed_processors_of(read_file(dir / "program.log")), ours);
    const std::string between = allowed_processors_of(read_file(dir / "between.log"));
    // One processor, unless the run had only one to begin with.
    if (ours.find_first_of("-,") != std::string::npos)
        EXPECT_EQ(between.find_first_of("-,"), std::string::npos) << between;
    else
        EXPECT_EQ(between, ours);
}

// A program's own status is the line's, whatever way it ended: 3 to 7 from
// a program are failures (only COPY tells those), a signal 128 + its number.
TEST_F(ResidentSessionTest, AProgramsStatusIsTheLines) {
    make_program(tools / "five", "exit 5\n");
    make_program(tools / "term", "kill -TERM $$\n");
    const PipedRun r = run({"FIVE", "TERM", "NO-SUCH-PROGRAM"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("line 1: 5 failed"));
    EXPECT_THAT(r.output, HasSubstr("line 2: 143 failed"));
    EXPECT_THAT(r.output, HasSubstr("Bad command or file name"));
    EXPECT_THAT(r.output, HasSubstr("line 3: 1 failed"));
}

// The resident interpreter keeps its view of the folder current: a name
// that another program makes under another case between two lines is a
// twin the next COPY keeps (no second spelling made beside it), and once
// another program has removed it the next COPY makes the file.
TEST_F(ResidentSessionTest, AnotherProgramsChangeBetweenLinesIsSeen) {
    make_program(tools / "maker", "echo twin > w2.tga\n");
    make_program(tools / "remover", "rm w2.tga\n");
    write_file(dir / "A.TGA", "a");
    const PipedRun r = run({"COPY A.TGA W1.TGA", "MAKER", "COPY A.TGA W2.TGA", "REMOVER", "COPY A.TGA W2.TGA"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("line 1: 0 done"));
    EXPECT_THAT(r.output, HasSubstr("line 3: 3 kept"));
    EXPECT_THAT(r.output, HasSubstr("line 5: 0 done"));
    EXPECT_EQ(read_file(dir / "W2.TGA"), "a");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"A.TGA", "W1.TGA", "W2.TGA"}));
}

// A 2 x 2 true-colour Targa picture of one colour, at the board's lower
// left corner.
std::string plain_picture(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    for (int i = 0; i < 4; ++i) tga += {static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
    return tga;
}

// PICLOAD lines of a resident interpreter run our own viewer's code in its
// process when the picload found is the one beside seqcmd (here a stand-in
// that would only log its start): the picture shown, the viewer's message,
// reason line and status as picload gives them, and every descriptor the
// viewer opened closed again after each picture. Under the sanitizers the
// interpreter's end would report memory it kept.
TEST_F(ResidentSessionTest, OurOwnViewerRunsInTheInterpretersProcess) {
    make_program(installed / "picload", "echo started >> started.log\n");
    make_program(tools / "fds", "ls /proc/$PPID/fd | wc -l >> fds.log\n");
    write_file(dir / "RED.TGA", plain_picture(255, 0, 0));
    write_file(dir / "BLUE.TGA", plain_picture(0, 0, 255));
    BoardServer board(dir.path());
    ASSERT_TRUE(board.ready());
    // Counted once a picture and a missing one have been looked for: the
    // views of the folders looked in are the interpreter's own, and stay.
    const PipedRun r = run({"PICLOAD RED", "PICLOAD MISSING", "FDS", "PICLOAD BLUE", "PICLOAD MISSING", "FDS"},
                           {{"TARGPLUS", board.socket_path().string()}});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("line 1: 0 done"));
    EXPECT_THAT(r.output, HasSubstr("Error Reading File\n"));
    EXPECT_THAT(r.output, HasSubstr("picload: MISSING.tga: "));
    EXPECT_THAT(r.output, HasSubstr("line 2: 1 failed"));
    EXPECT_THAT(r.output, HasSubstr("line 4: 0 done"));
    EXPECT_THAT(r.output, Not(HasSubstr("LeakSanitizer")));
    EXPECT_FALSE(fs::exists(dir / "started.log"));
    std::istringstream counts(read_file(dir / "fds.log"));
    std::string before, after;
    counts >> before >> after;
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << r.output;
    const auto shown = board.final_snapshot();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->at(0, shown->height - 1), (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace seq::test
