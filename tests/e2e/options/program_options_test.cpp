// Every program from a Linux shell: --help and --version answer and end,
// anything else a program does not take is refused with one line and exit
// code 2, and picload keeps every other argument a file name.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace seq::test {
namespace {

struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program in `dir` with standard input empty and standard output
// and error each into a file of its own, so that the two can be told apart.
// `stdout_path` replaces the output file (/dev/full for a failing write).
Outcome run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const TempDir& dir, const std::vector<std::string>& extra_env = {},
            const std::string& stdout_path = "") {
    const std::string out_path = stdout_path.empty() ? (dir / ".stdout").string() : stdout_path;
    const std::string err_path = (dir / ".stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());

    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extra_env;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);  // the first of a name wins
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome outcome;
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << program;
    if (error != 0) return outcome;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (stdout_path.empty()) outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    return outcome;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

int line_count(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The built program, its installed name (what it calls itself) and what
// its usage line shows after the name.
struct Program {
    std::string built;
    std::string installed;
    std::string usage;
};

const std::vector<Program> tools = {
    {"listseq", "listseq", "[OPTION]... [LIST PREFIX FIRST LAST]"},
    {"dupeseq", "dupeseq", "[OPTION]... [OLD NEW FIRST LAST]"},
    {"nameseq", "nameseq", "[OPTION]... [OLD NEW FIRST LAST]"},
    {"bumpseq", "bumpseq", "[OPTION]... [OLD NEW FIRST LAST SHIFT]"},
    {"dummyseq", "dummyseq", "[OPTION]... [PREFIX FIRST LAST]"},
    {"unpadseq", "unpadseq", "[OPTION]... [PREFIX FIRST LAST]"},
    {"padseq", "padseq", "[OPTION]... [PREFIX FIRST LAST]"},
    {"wipeseq", "wipeseq", "[OPTION]... [PREFIX FIRST LAST]"},
    {"playseq", "playseq", "[OPTION]... [PREFIX FIRST LAST STEP]"},
};

std::vector<Program> all_programs() {
    std::vector<Program> all = tools;
    all.push_back({"seqcmd", "seqcmd", "/C COMMAND-LINE"});
    all.push_back({"picload", "picload", "[FILE [X Y]]"});
    all.push_back({"targplus", "targplus", "[OPTION]..."});
    all.push_back({"framegen", "framegen", "[OPTION]..."});
    return all;
}

TEST(ProgramOptions, HelpAndVersionAnswerOnStandardOutputAndEnd) {
    for (const Program& p : all_programs()) {
        SCOPED_TRACE(p.built);
        TempDir dir;
        const Outcome help = run(program(p.built), {"--help"}, dir);
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(first_line(help.out), "Usage: " + p.installed + " " + p.usage);
        EXPECT_GT(line_count(help.out), 10);
        EXPECT_EQ(help.err, "");
        // The program itself did not run: a tool shows no screen, picload
        // does not look for the board.
        EXPECT_EQ(help.out.find('\f'), std::string::npos);

        // As GNU programs give it: the version line, then the copyright
        // line and the licence line.
        const Outcome version = run(program(p.built), {"--version"}, dir);
        EXPECT_EQ(version.exit_code, 0);
        EXPECT_EQ(version.out, p.installed + " " SEQ_VERSION "\n"
                               "Copyright (c) 2026 The Frame Sequence Tools authors\n"
                               "License MIT: free software, free to change and share; there is NO WARRANTY.\n");
        EXPECT_EQ(version.err, "");
        // Nothing was made in the folder beyond the captured output.
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{".stderr", ".stdout"}));
    }
}

TEST(ProgramOptions, ArgumentsAProgramDoesNotTakeAreRefusedWithOneLine) {
    struct Case {
        std::string built;
        std::vector<std::string> args;
        bool names_a_word = true;  // the line quotes the word refused
    };
    std::vector<Case> cases;
    for (const Program& p : tools) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"--frobnicate"}, {"-h"}, {"--help", "ANIM"}, {"--version", "-v"}})
            cases.push_back({p.built, args});
        // Answers are arguments too, but never more than the questions.
        cases.push_back({p.built, {"A", "B", "1", "2", "3", "4"}, false});
    }
    for (const char* built : {"seqcmd", "targplus", "framegen"}) {
        for (std::vector<std::string> args : {std::vector<std::string>{"--frobnicate"}, {"--help", "extra"},
                                              {"--version", "-v"}, {"stray"}})
            cases.push_back({built, args});
    }
    cases.push_back({"seqcmd", {"COPY", "A", "B"}});
    cases.push_back({"seqcmd", {}, false});
    cases.push_back({"targplus", {"--width=0"}});
    cases.push_back({"framegen", {"--count", "12x"}});
    cases.push_back({"framegen", {"--bits", "12"}});
    cases.push_back({"framegen", {"--width"}});
    cases.push_back({"framegen", {"--first", "9990", "--count", "20"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.built + " " + (c.args.empty() ? "" : c.args.front()));
        TempDir dir;
        const Outcome o = run(program(c.built), c.args, dir);
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(line_count(o.err), 1) << o.err;
        EXPECT_EQ(o.err.back(), '\n');
        // "NAME: what is wrong, the word in quotes (see 'NAME --help')".
        const std::string& name = c.built;
        EXPECT_EQ(o.err.rfind(name + ": ", 0), 0u) << o.err;
        const std::size_t see = o.err.find(" (see '" + name + " --help')");
        EXPECT_NE(see, std::string::npos) << o.err;
        if (c.names_a_word) {
            EXPECT_NE(o.err.substr(0, see).find('\''), std::string::npos) << o.err;
        }
        // Nothing ran: no list, no screen, no copy.
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{".stderr", ".stdout"}));
    }
}

TEST(ProgramOptions, RefusalShowsControlBytesOfTheArgumentEscaped) {
    TempDir dir;
    const Outcome o = run(program("wipeseq"), {"AB\nCD\x1b[2J"}, dir);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err,
              "wipeseq: the answer 'AB\\x0aCD\\x1b[2J' to PREFIX holds a control character (see 'wipeseq --help')\n");
}

TEST(ProgramOptions, HelpThatCannotBeWrittenIsNoSuccess) {
    for (const std::string name : {"listseq", "seqcmd", "picload", "targplus", "framegen"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const Outcome o = run(program(name), {"--help"}, dir, {}, "/dev/full");
        EXPECT_EQ(o.exit_code, 1);
        EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
    }
}

// Only a lone --help or --version is an option to picload: any other
// argument, one that starts with a dash too, is still a file name (and
// without a board the answer is the missing driver, not a usage error).
TEST(ProgramOptions, PicloadTakesEveryOtherArgumentAsFileOrPosition) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"}, {"-h"}, {"--help", "10", "20"}, {"ABCD0007", "--version"}, {"--version", "1"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        TempDir dir;
        const Outcome o = run(program("picload"), args, dir,
                              {"TARGPLUS=" + (dir / "no-board").string()});
        EXPECT_EQ(o.exit_code, 255);
        EXPECT_EQ(first_line(o.out), "TARGA driver not available");
    }
}

// The questions a tool's --help lists, in its order: the quoted texts of
// its numbered lines.
std::vector<std::string> questions_in_help(const std::string& help) {
    std::vector<std::string> questions;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t digit = line.find_first_not_of(' ');
        if (digit == std::string::npos || digit != 2 || !std::isdigit(static_cast<unsigned char>(line[2])) ||
            line.compare(3, 3, ". \"") != 0)
            continue;
        const std::size_t end = line.find('"', 6);
        questions.push_back(line.substr(6, end - 6));
    }
    return questions;
}

// The questions a piped run asked, in order: each echoed answer line is
// the prompt, "? " and the answer.
std::vector<std::string> questions_asked(const std::string& output) {
    std::vector<std::string> questions;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t mark = line.find("? ");
        if (mark == std::string::npos || line.find("Enter") == std::string::npos) continue;
        std::string prompt = line.substr(0, mark);
        prompt.erase(0, prompt.find_first_not_of(' '));
        prompt.erase(prompt.find_last_not_of(' ') + 1);
        questions.push_back(prompt);
    }
    return questions;
}

// The help lists exactly the questions the tool asks, in the same order.
// The answers give a range without frames, so nothing is copied or shown.
TEST(ProgramOptions, ToolHelpListsTheQuestionsTheToolAsks) {
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"listseq", "ANIM\nABCD\n5\n3\n"}, {"dupeseq", "ABCD\nWXYZ\n5\n3\n"},
        {"nameseq", "ABCD\nWXYZ\n5\n3\n"}, {"bumpseq", "ABCD\nWXYZ\n5\n3\n1\n"},
        {"dummyseq", "ABCD\n5\n3\n"},         {"unpadseq", "ABCD\n5\n3\n"},
        {"padseq", "ABCD\n5\n3\n"},        {"wipeseq", "ABCD\n5\n3\n"},
        {"playseq", "ABCD\n5\n3\n1\n"},
    };
    for (const auto& [name, answers] : runs) {
        SCOPED_TRACE(name);
        TempDir dir;
        const Outcome help = run(program(name), {"--help"}, dir);
        LaunchOptions options;
        options.cwd = dir.path();
        const PipedRun piped = run_piped(program(name), options, answers);
        EXPECT_EQ(piped.exit_code, 0) << piped.output;
        const std::vector<std::string> asked = questions_asked(piped.output);
        EXPECT_GE(asked.size(), 3u) << piped.output;
        EXPECT_EQ(questions_in_help(help.out), asked);
    }
}

}  // namespace
}  // namespace seq::test
