#include <sys/stat.h>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "tests/unit/seqcmd/seqcmd_fixture.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

using ::testing::HasSubstr;

class CopyTest : public SeqcmdTest {
protected:
    // COPY of ABCD0007.TGA onto WXYZ0007.TGA, run on a terminal, where it
    // asks before replacing.
    std::unique_ptr<PtySession> copy_on_a_terminal() const {
        LaunchOptions o = options();
        o.args = {"/C", "COPY ABCD0007.TGA WXYZ0007.TGA"};
        return PtySession::start(program("seqcmd"), o);
    }
};

TEST_F(CopyTest, CopiesALowerCaseSourceFoundByItsUpperCaseName) {
    put("abcd0007.tga", "frame seven");
    const PipedRun r = run("COPY ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.output, HasSubstr("        1 file(s) copied"));
    EXPECT_EQ(get("WXYZ0007.TGA"), "frame seven");
    EXPECT_EQ(files(), sorted({"WXYZ0007.TGA", "abcd0007.tga"}));
}

TEST_F(CopyTest, NewTargetTakesTheUpperCaseFormOfAPlainDosName) {
    put("ABCD0007.TGA", "x");
    EXPECT_EQ(run("copy ABCD0007.TGA wxyz0007.tga").exit_code, 0);
    EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "WXYZ0007.TGA"}));
}

TEST_F(CopyTest, NeverCopiesAFileOntoItself) {
    put("abcd0007.tga", "keep these bytes");
    for (const char* line : {"COPY ABCD0007.TGA abcd0007.tga", "COPY abcd0007.tga ABCD0007.TGA /Y"}) {
        SCOPED_TRACE(line);
        const PipedRun r = run(line);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, HasSubstr("File cannot be copied onto itself"));
        EXPECT_THAT(r.output, HasSubstr("0 file(s) copied"));
        EXPECT_EQ(get("abcd0007.tga"), "keep these bytes");
        EXPECT_EQ(files(), std::vector<std::string>{"abcd0007.tga"});  // no temporary left
    }
}

TEST_F(CopyTest, AHardLinkToTheSourceIsTheSameFile) {
    put("ABCD0007.TGA", "linked");
    std::filesystem::create_hard_link(dir / "ABCD0007.TGA", dir / "WXYZ0007.TGA");
    const PipedRun r = run("COPY ABCD0007.TGA WXYZ0007.TGA /Y");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.output, HasSubstr("File cannot be copied onto itself"));
    EXPECT_EQ(get("ABCD0007.TGA"), "linked");
}

// Whether an existing target is replaced, away from a terminal.
struct ReplaceCase {
    const char* line;
    const char* copycmd;  // null: unset
    bool replaced;
};

class CopyReplaceTest : public SeqcmdTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(CopyReplaceTest, ExistingTargetIsReplacedOnlyWithLeave) {
    const ReplaceCase& c = GetParam();
    put("ABCD0007.TGA", "new");
    put("wxyz0007.tga", "old");
    std::map<std::string, std::string> env;
    if (c.copycmd) env["COPYCMD"] = c.copycmd;
    const PipedRun r = run(c.line, env);
    // The existing entry is the one written, under its own name: never a
    // second file that differs only in case.
    EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "wxyz0007.tga"}));
    if (c.replaced) {
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_THAT(r.output, HasSubstr("        1 file(s) copied"));
        EXPECT_EQ(get("wxyz0007.tga"), "new");
    } else {
        EXPECT_EQ(r.exit_code, 3);  // kept, which is no failure
        EXPECT_THAT(r.output, HasSubstr("File already exists"));
        // Kept for want of leave, it says how to give it; kept by /K, it
        // did as asked.
        const std::string_view line = c.line;
        const bool keep_switch = line.ends_with("/K") || line.ends_with("/k");
        EXPECT_EQ(r.output.find("/Y") != std::string::npos, !keep_switch) << r.output;
        EXPECT_THAT(r.output, HasSubstr("0 file(s) copied"));
        EXPECT_EQ(get("wxyz0007.tga"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Leave, CopyReplaceTest,
    ::testing::Values(ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA", nullptr, false},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA /Y", nullptr, true},
                      ReplaceCase{"COPY /y ABCD0007.TGA WXYZ0007.TGA", nullptr, true},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA", "/Y", true},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA", "/y", true},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA /-Y", "/Y", false},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA", "/-Y", false},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA", "", false},
                      // /K keeps without asking; on the line it wins over
                      // COPYCMD, and the last switch of the line decides.
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA /K", "/Y", false},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA /Y /k", nullptr, false},
                      ReplaceCase{"COPY ABCD0007.TGA WXYZ0007.TGA /K /Y", nullptr, true}));

TEST_F(CopyTest, OnATerminalAsksBeforeReplacing) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        put("ABCD0007.TGA", "new");
        put("WXYZ0007.TGA", "old");
        auto session = copy_on_a_terminal();
        ASSERT_TRUE(session->wait_for_text("Overwrite WXYZ0007.TGA (Yes/No/All/Keep all)?"));
        session->type(yes ? "y\r" : "n\r");
        ASSERT_TRUE(session->wait_for_exit());
        EXPECT_EQ(session->exit_code(), yes ? 0 : 3);
        EXPECT_EQ(get("WXYZ0007.TGA"), yes ? "new" : "old");
        EXPECT_THAT(session->screen_text(),
                    HasSubstr(yes ? "1 file(s) copied" : "0 file(s) copied"));
    }
}

// All and Keep all are Yes and No for this copy; their own exit statuses
// tell the tool that asked to hand the choice on to its later copies.
TEST_F(CopyTest, AllAndKeepAllAnswerThisCopyAndSaySoInTheExitStatus) {
    struct Case {
        const char* keys;
        int status;
        bool replaced;
    };
    for (const Case& c : {Case{"a\r", 5, true}, Case{"  All\r", 5, true}, Case{"K\r", 6, false},
                          Case{"keep all\r", 6, false}, Case{"x\rk\r", 6, false},
                          Case{"Y\r", 0, true}, Case{"n\r", 3, false}}) {
        SCOPED_TRACE(c.keys);
        put("ABCD0007.TGA", "new");
        put("WXYZ0007.TGA", "old");
        auto session = copy_on_a_terminal();
        ASSERT_TRUE(session->wait_for_text("Overwrite WXYZ0007.TGA (Yes/No/All/Keep all)? "));
        session->type(c.keys);
        ASSERT_TRUE(session->wait_for_exit());
        EXPECT_EQ(session->exit_code(), c.status);
        EXPECT_EQ(get("WXYZ0007.TGA"), c.replaced ? "new" : "old");
        EXPECT_THAT(session->screen_text(),
                    HasSubstr(c.replaced ? "        1 file(s) copied" : "        0 file(s) copied"));
        EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "WXYZ0007.TGA"}));
    }
}

// A read-only frame (no owner write bit; these tests run as root in CI) is
// never replaced: with leave to replace it is refused with a status of its
// own, without leave it is kept like any other.
TEST_F(CopyTest, AReadOnlyTargetIsKeptWhateverTheLeave) {
    struct Case {
        const char* line;
        const char* copycmd;  // null: unset
        int status;
        const char* message;
    };
    for (const Case& c : {Case{"COPY ABCD0007.TGA WXYZ0007.TGA /Y", nullptr, 4, "read-only"},
                          Case{"COPY ABCD0007.TGA WXYZ0007.TGA", "/Y", 4, "read-only"},
                          Case{"COPY ABCD0007.TGA WXYZ0007.TGA", nullptr, 3, "(use /Y to overwrite)"}}) {
        SCOPED_TRACE(c.line);
        put("ABCD0007.TGA", "new");
        put("WXYZ0007.TGA", "kept");
        ::chmod((dir / "WXYZ0007.TGA").c_str(), 0444);
        std::map<std::string, std::string> env;
        if (c.copycmd) env["COPYCMD"] = c.copycmd;
        const PipedRun r = run(c.line, env);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_THAT(r.output, HasSubstr(c.message));
        EXPECT_THAT(r.output, HasSubstr("0 file(s) copied"));
        EXPECT_EQ(get("WXYZ0007.TGA"), "kept");
        struct stat st;
        ASSERT_EQ(::stat((dir / "WXYZ0007.TGA").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "WXYZ0007.TGA"}));
        ::chmod((dir / "WXYZ0007.TGA").c_str(), 0644);
    }
}

TEST_F(CopyTest, AYesOnATerminalDoesNotReplaceAReadOnlyTarget) {
    put("ABCD0007.TGA", "new");
    put("WXYZ0007.TGA", "kept");
    ::chmod((dir / "WXYZ0007.TGA").c_str(), 0444);
    auto session = copy_on_a_terminal();
    ASSERT_TRUE(session->wait_for_text("Overwrite WXYZ0007.TGA (Yes/No/All/Keep all)?"));
    session->type("y\r");
    ASSERT_TRUE(session->wait_for_exit());
    EXPECT_EQ(session->exit_code(), 4);
    EXPECT_THAT(session->screen_text(), HasSubstr("read-only"));
    EXPECT_EQ(get("WXYZ0007.TGA"), "kept");

    // After All the read-only frame is kept all the same, and the status
    // still carries the choice.
    session = copy_on_a_terminal();
    ASSERT_TRUE(session->wait_for_text("Overwrite WXYZ0007.TGA (Yes/No/All/Keep all)?"));
    session->type("a\r");
    ASSERT_TRUE(session->wait_for_exit());
    EXPECT_EQ(session->exit_code(), 7);
    EXPECT_EQ(get("WXYZ0007.TGA"), "kept");
    ::chmod((dir / "WXYZ0007.TGA").c_str(), 0644);
}

// Ctrl+C at the question ends the interpreter by SIGINT, so that the tool
// that started it can tell, and the target stays as it was.
TEST_F(CopyTest, CtrlCAtTheQuestionEndsItBySigint) {
    put("ABCD0007.TGA", "new");
    put("WXYZ0007.TGA", "old");
    auto session = copy_on_a_terminal();
    ASSERT_TRUE(session->wait_for_text("Overwrite WXYZ0007.TGA (Yes/No/All/Keep all)?"));
    session->type("\x03");
    ASSERT_TRUE(session->wait_for_exit());
    EXPECT_EQ(session->exit_code(), 128 + SIGINT);
    EXPECT_EQ(get("WXYZ0007.TGA"), "old");
    EXPECT_EQ(files(), sorted({"ABCD0007.TGA", "WXYZ0007.TGA"}));
}

// A FIFO as the source (a BLACK.TGA planted for DUMMY) is refused at once,
// never waited on; a frame name that is a link to a directory is no place
// to copy into.
TEST_F(CopyTest, RefusesWhatIsNotAFrame) {
    put("BLACK.TGA", "template");
    ASSERT_EQ(::mkfifo((dir / "FIFO.TGA").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "ABCD0001.TGA");
    for (const char* line : {"COPY FIFO.TGA ABCD0002.TGA", "COPY BLACK.TGA ABCD0001.TGA",
                             "COPY BLACK.TGA ABCD0001.TGA /Y"}) {
        SCOPED_TRACE(line);
        LaunchOptions o = options();
        o.args = {"/C", line};
        const PipedRun r = run_piped(program("seqcmd"), o, "", 10s);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, HasSubstr("Access denied"));
        EXPECT_THAT(r.output, HasSubstr("0 file(s) copied"));
    }
    EXPECT_EQ(files(), sorted({"ABCD0001.TGA", "BLACK.TGA", "FIFO.TGA", "elsewhere"}));
    EXPECT_TRUE(list_dir(dir / "elsewhere").empty());
}

// A switch is a word of its own: prefixes that start with '/' or hold a
// drive and backslashes, or are long, reach COPY as names and work.
TEST_F(CopyTest, APrefixIsNeverTakenForASwitch) {
    const std::string host = dir.path().string();
    std::string dos_dir = "C:" + host;
    for (char& c : dos_dir)
        if (c == '/') c = '\\';
    const std::string long_prefix(98, 'P');
    struct Case {
        std::string source, target, created;
    };
    for (const Case& c :
         {Case{host + "/ABCD0001.TGA", host + "/Y0001.TGA", "Y0001.TGA"},
          Case{dos_dir + "\\ABCD0001.TGA", dos_dir + "\\WXYZ0001.TGA", "WXYZ0001.TGA"},
          Case{"ABCD0001.TGA", "/Y" + host + "/WXYZ0001.TGA", ""},
          Case{"BLACK.TGA", long_prefix + "0001.TGA", long_prefix + "0001.TGA"},
          Case{"ABCD0001.TGA", "ABCD0002.TGA/Y", ""}}) {
        SCOPED_TRACE(c.source + " " + c.target);
        put("ABCD0001.TGA", "frame one");
        put("BLACK.TGA", "frame one");
        const PipedRun r = run("COPY " + c.source + " " + c.target);
        if (c.created.empty()) {
            // Names as typed, in folders "/Y/..." and "ABCD0002.TGA" that
            // do not exist: never a switch.
            EXPECT_EQ(r.exit_code, 1) << r.output;
            EXPECT_THAT(r.output, ::testing::Not(HasSubstr("Invalid switch")));
            EXPECT_EQ(files(), sorted({"ABCD0001.TGA", "BLACK.TGA"}));
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.output;
            EXPECT_EQ(get(c.created), "frame one");
            std::filesystem::remove(dir / c.created);
        }
    }
}

TEST_F(CopyTest, MissingSourceCopiesNothing) {
    const PipedRun r = run("COPY ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.output, HasSubstr("File not found - ABCD0007.TGA"));
    EXPECT_THAT(r.output, HasSubstr("        0 file(s) copied"));
    EXPECT_TRUE(files().empty());
}

TEST_F(CopyTest, IntoADirectoryKeepsTheSourceName) {
    put("ABCD0007.TGA", "x");
    std::filesystem::create_directory(dir / "backup");
    EXPECT_EQ(run("COPY ABCD0007.TGA BACKUP").exit_code, 0);
    EXPECT_EQ(read_file(dir / "backup" / "ABCD0007.TGA"), "x");
}

// Shell characters in a prefix are characters of the name and nothing more.
TEST_F(CopyTest, ShellCharactersInNamesAreLiteral) {
    for (const std::string prefix : {"A>B", "A|B", "A<B", "A&B", "A;B", "$HOME", "A`B", "A%B"}) {
        SCOPED_TRACE(prefix);
        const std::string source = prefix + "0001.TGA";
        const std::string target = "N" + prefix + "0001.TGA";
        put(source, prefix);
        const PipedRun r = run("COPY " + source + " " + target);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(get(target), prefix);
        EXPECT_EQ(files(), sorted({source, target}));  // no "B0001.TGA" or the like
        std::filesystem::remove(dir / source);
        std::filesystem::remove(dir / target);
    }
}

TEST_F(CopyTest, QuotesGroupANameWithBlanks) {
    put("my frame.tga", "q");
    EXPECT_EQ(run("COPY \"my frame.tga\" \"other frame.tga\"").exit_code, 0);
    EXPECT_EQ(get("other frame.tga"), "q");  // not a DOS name: kept as typed
}

TEST_F(CopyTest, WrongParameters) {
    put("A.TGA", "a");
    struct Case {
        const char* line;
        const char* message;
    };
    for (const Case& c : {Case{"COPY", "Required parameter missing"},
                          Case{"COPY A.TGA", "Required parameter missing"},
                          Case{"COPY A.TGA B.TGA C.TGA", "Too many parameters - C.TGA"},
                          Case{"COPY A.TGA B.TGA /Q", "Invalid switch - /Q"},
                          Case{"COPY A.TGA D:B.TGA", "Invalid drive"}}) {
        SCOPED_TRACE(c.line);
        const PipedRun r = run(c.line);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.output, HasSubstr(c.message));
        EXPECT_EQ(files(), std::vector<std::string>{"A.TGA"});
    }
}

// A wildcard source must name one file: two or more matches would each be
// copied onto the one target. A target never holds a wildcard.
TEST_F(CopyTest, WildcardsNameOneSourceAndNoTarget) {
    put("ABCD0001.TGA", "abcd");
    put("ABXY0001.TGA", "abxy");
    put("ABCD0002.TGA", "two");
    struct Case {
        std::string line;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"COPY AB??0001.TGA NEW.TGA", 1, "The wildcard matches more than one file - AB??0001.TGA"},
        {"COPY *.TGA NEW.TGA", 1, "The wildcard matches more than one file - *.TGA"},
        {"COPY ABCD0001.TGA NEW?.TGA", 1, "A target cannot hold a wildcard - NEW?.TGA"},
        {"COPY ABCD0001.TGA *.BAK", 1, "A target cannot hold a wildcard - *.BAK"},
        {"COPY QQ??0001.TGA NEW.TGA", 1, "File not found - QQ??0001.TGA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PipedRun r = run(c.line);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_THAT(r.output, HasSubstr(c.message));
        EXPECT_EQ(files(), sorted({"ABCD0001.TGA", "ABCD0002.TGA", "ABXY0001.TGA"}));
    }
    const PipedRun one = run("COPY ABX?0001.TGA NEW.TGA");
    EXPECT_EQ(one.exit_code, 0) << one.output;
    EXPECT_EQ(get("NEW.TGA"), "abxy");
}

TEST_F(CopyTest, DosPathsWithBackslashAndDrive) {
    std::filesystem::create_directory(dir / "sub");
    put("sub/abcd0001.tga", "in sub");
    const PipedRun r = run("COPY SUB\\ABCD0001.TGA c:SUB\\WXYZ0001.TGA");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(read_file(dir / "sub" / "WXYZ0001.TGA"), "in sub");
}

TEST(SeqcmdUsage, WithoutSlashCItIsAUsageError) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"/K", "COPY A B"}, {"COPY", "A", "B"}}) {
        LaunchOptions o;
        o.cwd = dir.path();
        o.args = args;
        const PipedRun r = run_piped(program("seqcmd"), o, "");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_THAT(r.output, HasSubstr("seqcmd --help"));
    }
}

}  // namespace
}  // namespace seq::test
