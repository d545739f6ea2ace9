// Where a typed name lands, run for real: the tools and the interpreter on a
// pseudo-terminal and on pipes, as whoever runs the tests (root in CI) and
// as an ordinary user. Every file that the user did not name keeps its
// bytes; the named ones end where the name lands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/launch_options.h"
#include "tests/support/other_user.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

// A tool's questions, each by the end of its prompt on the screen.
struct Dialog {
    std::string program;
    std::vector<std::string> prompts;
};

const Dialog kWipeseq{"wipeseq", {"Letters of the File ? ", "First Frame to ERASE ? ", "Last Frame to ERASE ? "}};
const Dialog kListseq{"listseq", {"You Want Created ? ", "(Four Letters) ? ", "Starting #? ", "Ending #? "}};
const Dialog kUnpadseq{"unpadseq",
                       {"Letters of the File ? ", "Starting Frame Number ? ", "Ending Frame Number ? "}};
const Dialog kDupeseq{"dupeseq",
                      {"of File to Copy ? ", "of New File ? ", "First Frame to Copy ? ", "Last Frame to Copy ? "}};
const Dialog kNameseq{
    "nameseq", {"of File to Rename ? ", "of New File ? ", "First Frame to Rename ? ", "Last Frame to Rename ? "}};
const Dialog kBumpseq{"bumpseq",
                      {"Images to Shift ? ", "New Shifted Images ? ", "First Frame to be Shifted ? ",
                       "Last Frame to Shifted ? ", "Shift Value for the Frames ? "}};
const Dialog kDummyseq{"dummyseq", {"for Dummy File ? ", "First Dummy Frame ? ", "Last Dummy Frame ? "}};

struct Outcome {
    int exit_code = -1;
    std::string text;  // the final screen, or all a piped run wrote
};

// Every entry under a folder, by its path inside it, with its bytes ("<dir>"
// for a folder, "-> target" for a link): what a run leaves is compared whole.
using Tree = std::map<std::string, std::string>;
Tree tree_of(const fs::path& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            tree[name] = "<dir>";
        } else {
            tree[name] = read_file(it->path());
        }
    }
    return tree;
}

struct Mode {
    bool terminal;
    bool ordinary_user;
};

// A fresh folder tree per run, the user's own when the run is an ordinary
// user's; the tools start in its folder "f1".
class NamesTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        if (!GetParam().ordinary_user) return;
        const auto runner = program_for_other_user("as_user");
        if (!runner) GTEST_SKIP() << runner.error();
        const TempDir probe;
        ::chmod(probe.path().c_str(), 0755);
        if (const auto reachable = other_user_can_enter(probe.path()); !reachable) GTEST_SKIP() << reachable.error();
    }

    struct Folder {
        TempDir dir;
        fs::path root = dir.path();
        fs::path work = root / "f1";
        Folder() { fs::create_directory(work); }
        void file(const std::string& name, const std::string& bytes) const { write_file(root / name, bytes); }
        void folder(const std::string& name) const { fs::create_directories(root / name); }
    };

    // Hands the tree to the ordinary user, if the run is theirs.
    void give_away(const Folder& f) const {
        if (!GetParam().ordinary_user) return;
        ::chmod(f.root.c_str(), 0755);
        ASSERT_EQ(::lchown(f.root.c_str(), other_uid, other_gid), 0);
        for (const auto& entry : fs::recursive_directory_iterator(f.root))
            ASSERT_EQ(::lchown(entry.path().c_str(), other_uid, other_gid), 0) << entry.path();
    }

    Outcome run(const Dialog& dialog, const Folder& f, const std::vector<std::string>& answers,
                std::map<std::string, std::string> env = {}) {
        give_away(f);
        LaunchOptions options;
        options.cwd = f.work;
        options.env = std::move(env);
        options.unset_env = {"COMSPEC", "COPYCMD"};
        for (const auto& [name, value] : options.env) std::erase(options.unset_env, name);
        fs::path path = program(dialog.program);
        if (GetParam().ordinary_user) {
            const auto placed = program_for_other_user(dialog.program);
            if (!placed) {
                ADD_FAILURE() << placed.error();
                return {};
            }
            if (const auto reachable = reachable_for_other_user(options); !reachable) {
                ADD_FAILURE() << reachable.error();
                return {};
            }
            options.args = {std::to_string(other_uid), std::to_string(other_gid), placed->string()};
            path = *program_for_other_user("as_user");
        }
        Outcome outcome;
        if (!GetParam().terminal) {
            std::string input;
            for (const std::string& a : answers) input += a + "\n";
            const PipedRun piped = run_piped(path, options, input);
            return {piped.exit_code, piped.output};
        }
        auto session = PtySession::start(path, options);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (!session->wait_for_text(dialog.prompts.at(i))) {
                ADD_FAILURE() << "no question \"" << dialog.prompts[i] << "\"\n" << session->screen_text();
                return outcome;
            }
            session->type(answers[i] + "\r");
        }
        if (session->wait_for_text("Hit any key to return to system")) {
            outcome.text = session->screen_text();
            EXPECT_TRUE(session->wait_until_reading());
            session->type("x");
        }
        if (!session->wait_for_exit()) {
            ADD_FAILURE() << "the tool did not end\n" << session->screen_text();
            return outcome;
        }
        if (outcome.text.empty()) outcome.text = session->screen_text();
        outcome.exit_code = session->exit_code();
        return outcome;
    }
};

INSTANTIATE_TEST_SUITE_P(Runs, NamesTest,
                         ::testing::Values(Mode{true, false}, Mode{false, false}, Mode{true, true},
                                           Mode{false, true}),
                         [](const auto& test_info) {
                             return std::string(test_info.param.terminal ? "Terminal" : "Piped") +
                                    (test_info.param.ordinary_user ? "OrdinaryUser" : "Root");
                         });

bool shows(const Outcome& o, const std::string& text) { return o.text.find(text) != std::string::npos; }

// A name with a colon but no drive lands in the current folder, where the
// interpreter writes it: BUMPSEQ onto its own frames copies last first.
TEST_P(NamesTest, BumpseqOntoAColonNameKeepsEveryFrame) {
    Folder f;
    for (int n = 1; n <= 3; ++n) f.file("f1/1:AB000" + std::to_string(n) + ".TGA", "frame " + std::to_string(n));
    const Outcome o = run(kBumpseq, f, {"1:AB", "1:AB", "1", "3", "1"}, {{"COPYCMD", "/Y"}});
    EXPECT_EQ(o.exit_code, 0) << o.text;
    EXPECT_EQ(tree_of(f.work), (Tree{{"1:AB0001.TGA", "frame 1"},
                                     {"1:AB0002.TGA", "frame 1"},
                                     {"1:AB0003.TGA", "frame 2"},
                                     {"1:AB0004.TGA", "frame 3"}}))
        << o.text;
}

// A long folder name in a prefix is that folder, for the tools that do
// their own file work as for those that hand the names on: never the
// folder that an 8.3 squeeze of it would name.
TEST_P(NamesTest, AFolderInAPrefixIsTheFolderTyped) {
    struct Case {
        const Dialog* dialog;
        std::vector<std::string> answers;
        std::string shown;
        Tree long_folder;  // what longfoldername/ holds afterwards
    };
    const Tree frames = {{"ABCD0001.TGA", "1"}, {"ABCD0002.TGA", "2"}, {"ABCD0003.TGA", "3"}};
    const Case cases[] = {
        {&kWipeseq, {"longfoldername/ABCD", "1", "3"}, "COMPLETED.", {}},
        {&kWipeseq, {"LongFolderName\\ABCD", "1", "2"}, "COMPLETED.", {{"ABCD0003.TGA", "3"}}},
        {&kListseq,
         {"longfoldername/ANIM", "ABCD", "1", "3"},
         "ANIM.IFL CREATED",
         [&] {
             Tree t = frames;
             t["ANIM.IFL"] = "ABCD0001.TGA\r\nABCD0002.TGA\r\nABCD0003.TGA\r\n";
             return t;
         }()},
        {&kUnpadseq,
         {"longfoldername/ABCD", "1", "3"},
         "COMPLETED.",
         {{"ABCD1.TGA", "1"}, {"ABCD2.TGA", "2"}, {"ABCD3.TGA", "3"}}},
        {&kDupeseq,
         {"longfoldername/ABCD", "longfoldername/WXYZ", "1", "1"},
         "COPIED TO",
         [&] {
             Tree t = frames;
             t["WXYZ0001.TGA"] = "1";
             return t;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog->program + " " + c.answers.front());
        Folder f;
        f.folder("f1/longfoldername");
        f.folder("f1/LONGFOLD.ERN");
        for (const auto& [name, bytes] : frames) {
            f.file("f1/longfoldername/" + name, bytes);
            f.file("f1/LONGFOLD.ERN/" + name, "squeezed " + bytes);
        }
        f.file("f1/LONGFOLD.ERN/ANIM.IFL", "another list");
        const Tree squeezed = tree_of(f.work / "LONGFOLD.ERN");
        const Outcome o = run(*c.dialog, f, c.answers);
        EXPECT_EQ(o.exit_code, 0) << o.text;
        EXPECT_TRUE(shows(o, c.shown)) << o.text;
        EXPECT_EQ(tree_of(f.work / "longfoldername"), c.long_folder);
        EXPECT_EQ(tree_of(f.work / "LONGFOLD.ERN"), squeezed);
    }
}

// The folders of the table, beside f1 (where the tools start) and in it.
const char* const kFolders[] = {"f1", "f1/longfoldername", "f1/Twin", "f1/twin", "other"};

void make_table_folders(const fs::path& root) {
    for (const char* folder : kFolders) fs::create_directories(root / folder);
    fs::create_directory_symlink(root / "f1", root / "link");
}

struct Landing {
    std::string prefix;
    std::string folder;  // where the frame lands; empty: nowhere
    std::string name;    // its name there
    int wipeseq_exit;    // WIPESEQ's exit code
};

std::vector<Landing> landings(const fs::path& root) {
    return {
        {"ABCD", "f1", "ABCD0001.TGA", 0},
        {"C:ABCD", "f1", "ABCD0001.TGA", 0},
        {"c:ABCD", "f1", "ABCD0001.TGA", 0},
        // A colon after no letter is part of the name: seqcmd writes such a
        // name, the tools' own check refuses it.
        {"1:AB", "f1", "1:AB0001.TGA", 64},
        {"_:AB", "f1", "_:AB0001.TGA", 64},
        {"Z:ABCD", "", "", 68},
        {"./ABCD", "f1", "ABCD0001.TGA", 0},
        {".\\ABCD", "f1", "ABCD0001.TGA", 0},
        {"../f1/ABCD", "f1", "ABCD0001.TGA", 0},
        {(root / "other" / "ABCD").string(), "other", "ABCD0001.TGA", 0},
        {"../link/ABCD", "f1", "ABCD0001.TGA", 0},
        {"longfoldername/ABCD", "f1/longfoldername", "ABCD0001.TGA", 0},
        {"LongFolderName/ABCD", "f1/longfoldername", "ABCD0001.TGA", 0},
        {"Twin/ABCD", "f1/Twin", "ABCD0001.TGA", 0},
        {"twin\\ABCD", "f1/twin", "ABCD0001.TGA", 0},
        {"TWIN/ABCD", "", "", 53},  // two twins, neither as typed: no folder
    };
}

// WIPESEQ erases the one frame where its name lands and nothing else.
TEST_P(NamesTest, WipeseqErasesWhereTheNameLands) {
    const std::size_t rows = landings("/").size();
    for (std::size_t i = 0; i < rows; ++i) {
        Folder f;
        const Landing row = landings(f.root)[i];
        SCOPED_TRACE(row.prefix);
        make_table_folders(f.root);
        for (const char* folder : kFolders) {
            f.file(std::string(folder) + "/ABCD0001.TGA", std::string(folder) + " frame");
            f.file(std::string(folder) + "/1:AB0001.TGA", std::string(folder) + " colon frame");
        }
        Tree expected = tree_of(f.root);
        if (row.wipeseq_exit == 0) expected.erase(row.folder + "/" + row.name);
        const Outcome o = run(kWipeseq, f, {row.prefix, "1", "1"});
        EXPECT_EQ(o.exit_code, row.wipeseq_exit) << o.text;
        EXPECT_EQ(tree_of(f.root), expected) << o.text;
    }
}

// DUMMY's copies, made by the interpreter, land where the same name lands.
TEST_P(NamesTest, DummyCopiesWhereTheNameLands) {
    const std::size_t rows = landings("/").size();
    for (std::size_t i = 0; i < rows; ++i) {
        Folder f;
        const Landing row = landings(f.root)[i];
        SCOPED_TRACE(row.prefix);
        make_table_folders(f.root);
        f.file("f1/BLACK.TGA", "black");
        Tree expected = tree_of(f.root);
        if (!row.folder.empty()) expected[row.folder + "/" + row.name] = "black";
        const Outcome o = run(kDummyseq, f, {row.prefix, "1", "1"});
        EXPECT_TRUE(shows(o, "CREATED")) << o.text;
        EXPECT_EQ(tree_of(f.root), expected) << o.text;
    }
}

// A '?' matches one character, so only files of each frame number match; a
// '*' would swallow the number and is refused before anything is erased.
TEST_P(NamesTest, WipeseqWildcardsStayInTheirFrame) {
    struct Case {
        std::string prefix;
        int last;
        int exit_code;
        std::vector<std::string> erased;
    };
    const Case cases[] = {
        {"*", 1, 64, {}},
        {"AB*", 7, 64, {}},
        {"*BCD", 1, 64, {}},
        {"?BCD", 1, 0, {"ABCD0001.TGA"}},
        {"?BCD", 3, 0, {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA"}},
        {"AB??", 1, 0, {"ABCD0001.TGA"}},
        {"AB??", 3, 0, {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA"}},
        {"????", 1, 0, {"ABCD0001.TGA", "SHOT0001.TGA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " to " + std::to_string(c.last));
        Folder f;
        for (int n = 1; n <= 50; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, "%04d", n);
            f.file(std::string("f1/ABCD") + number + ".TGA", std::string("abcd ") + number);
            f.file(std::string("f1/SHOT") + number + ".TGA", std::string("shot ") + number);
        }
        f.file("f1/BLACK.TGA", "black");
        Tree expected = tree_of(f.work);
        for (const std::string& name : c.erased) expected.erase(name);
        const Outcome o = run(kWipeseq, f, {c.prefix, "1", std::to_string(c.last)});
        EXPECT_EQ(o.exit_code, c.exit_code) << o.text;
        EXPECT_TRUE(shows(o, c.exit_code == 0 ? "COMPLETED." : "Bad file name")) << o.text;
        EXPECT_EQ(tree_of(f.work), expected);
    }
}

// A prefix that names new frames holds no wildcard: the tool stops with
// "Bad file name" before any command runs.
TEST_P(NamesTest, NoFrameIsMadeWithAWildcardInItsName) {
    struct Case {
        const Dialog* dialog;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {&kDummyseq, {"AB??", "1", "2"}},
        {&kDummyseq, {"ab*", "1", "2"}},
        {&kDupeseq, {"ABCD", "WX?Z", "1", "2"}},
        {&kNameseq, {"ABCD", "W*", "1", "2"}},
        {&kBumpseq, {"ABCD", "ABC?", "1", "2", "10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog->program + " " + c.answers[0] + " " + c.answers[1]);
        Folder f;
        f.file("f1/BLACK.TGA", "black");
        f.file("f1/ABCD0001.TGA", "one");
        f.file("f1/ABCD0002.TGA", "two");
        const Tree before = tree_of(f.work);
        const Outcome o = run(*c.dialog, f, c.answers, {{"COPYCMD", "/Y"}});
        EXPECT_EQ(o.exit_code, 64) << o.text;
        EXPECT_TRUE(shows(o, "Bad file name")) << o.text;
        EXPECT_EQ(tree_of(f.work), before);
    }
}

// A list name that is a second name of a frame is refused like a read-only
// list: the frame keeps its bytes.
TEST_P(NamesTest, ListseqNeverWritesThroughAHardLink) {
    Folder f;
    f.file("f1/ABCD0002.TGA", "frame two");
    ASSERT_EQ(::link((f.work / "ABCD0002.TGA").c_str(), (f.work / "ANIM.IFL").c_str()), 0);
    const Outcome o = run(kListseq, f, {"ANIM", "ABCD", "1", "3"});
    EXPECT_EQ(o.exit_code, 75) << o.text;
    EXPECT_TRUE(shows(o, "Path/File access error")) << o.text;
    EXPECT_EQ(tree_of(f.work), (Tree{{"ABCD0002.TGA", "frame two"}, {"ANIM.IFL", "frame two"}}));
}

}  // namespace
}  // namespace seq::test
