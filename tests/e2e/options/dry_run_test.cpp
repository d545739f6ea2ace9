// A dry run (-n) tells each frame and changes nothing; on a folder with
// gaps, taken targets, read-only frames and case twins it foresees, frame by
// frame, what the real run then does.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string bytes;
    bool writable = true;
    bool operator==(const Entry&) const = default;
};
using Folder = std::map<std::string, Entry>;

Folder folder_state(const TempDir& dir) {
    Folder state;
    for (const std::string& name : list_dir(dir.path())) {
        const fs::path path = dir / name;
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << name;
        state[name] = {read_file(path), (st.st_mode & S_IWUSR) != 0};
    }
    return state;
}

// A 1 x 1 uncompressed true-colour picture, which the viewer shows.
std::string tiny_picture() {
    std::string tga(18, '\0');
    tga[2] = 2;   // true colour, uncompressed
    tga[12] = 1;  // width
    tga[14] = 1;  // height
    tga[16] = 24;
    return tga + std::string("\x10\x20\x30", 3);
}

// ABCD frames 1, 2, 4, 5, 6 (3 is a gap), frame 5 with a case twin and
// frame 6 read-only; WXYZ0002.TGA taken, and WXYZ0004 taken read-only under
// another case; the template BLACK.TGA; PQ1, PQ2, PQ3 unpadded with
// PQ0003 taken under another case; a read-only list RO.IFL.
void put_mixed_folder(const TempDir& dir) {
    for (const char* name : {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0004.TGA", "ABCD0005.TGA", "ABCD0006.TGA",
                             "abcd0005.tga", "WXYZ0002.TGA", "wxyz0004.tga", "BLACK.TGA", "PQ1.TGA", "PQ2.TGA",
                             "PQ3.TGA", "pq0003.tga", "RO.IFL"})
        write_file(dir / name, name == std::string("BLACK.TGA") ? tiny_picture() : tiny_picture() + name);
    for (const char* name : {"ABCD0006.TGA", "wxyz0004.tga", "RO.IFL"})
        fs::permissions(dir / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
}

PipedRun run_in(const TempDir& dir, const std::string& tool, std::vector<std::string> args,
                const std::map<std::string, std::string>& env) {
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = std::move(args);
    options.env = env;
    return run_piped(program(tool), options, "");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

enum class Went { as_asked, kept, kept_read_only, failed };

// What the dry run says of each frame command it shows.
std::vector<Went> foreseen(const std::string& output) {
    std::vector<Went> went;
    for (const std::string& line : lines_of(output)) {
        // A frame that --hold leaves as it is runs no command.
        const bool no_command = line.ends_with(" is there: no COPY");
        if (line.rfind("COPY ", 0) != 0 && line.rfind("REN ", 0) != 0 && line.rfind("PICLOAD ", 0) != 0 &&
            !no_command)
            continue;
        if (no_command || line.find("  (") == std::string::npos) went.push_back(Went::as_asked);
        else if (line.find("(target exists: kept)") != std::string::npos) went.push_back(Went::kept);
        else if (line.find("(target read-only: kept)") != std::string::npos) went.push_back(Went::kept_read_only);
        else went.push_back(Went::failed);
    }
    return went;
}

// What each frame's command did in the real run, from the interpreter's
// words on that frame's screen (each screen ends with a form feed; the
// first also holds the dialog, up to its last answer).
std::vector<Went> done(const std::string& output, std::size_t frames) {
    std::vector<std::string> screens;
    std::size_t start = output.find('\f');
    while (start != std::string::npos) {
        const std::size_t end = output.find('\f', start + 1);
        screens.push_back(output.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    std::vector<Went> went;
    for (std::size_t i = 0; i < frames && i < screens.size(); ++i) {
        std::string screen = screens[i];
        if (i == 0) screen.erase(0, screen.rfind("? "));
        if (i == 0) screen.erase(0, screen.find('\n'));
        if (screen.find("read-only and was kept") != std::string::npos) went.push_back(Went::kept_read_only);
        else if (screen.find("File already exists") != std::string::npos) went.push_back(Went::kept);
        else if (screen.find("1 file(s) copied") != std::string::npos) went.push_back(Went::as_asked);
        else if (screen.find_first_not_of("\n ") == std::string::npos) went.push_back(Went::as_asked);  // REN, PICLOAD
        else went.push_back(Went::failed);
    }
    return went;
}

struct Case {
    std::string tool;
    std::vector<std::string> answers;
    std::map<std::string, std::string> env = {};
    std::vector<std::string> options = {};  // of both runs
};

// The copy and rename tools: frame by frame the same outcome, the same
// exit code, and the dry run's folder as it was.
TEST(DryRun, ForeseesEachFrameCommandAsTheRealRunGoes) {
    const std::vector<Case> cases = {
        {"dupeseq", {"ABCD", "WXYZ", "1", "7"}},
        {"dupeseq", {"ABCD", "WXYZ", "1", "7"}, {{"COPYCMD", "/Y"}}},
        {"nameseq", {"ABCD", "WXYZ", "1", "7"}},
        // REN gives a plain name its upper-case form: the name each frame has.
        {"nameseq", {"ABCD", "abcd", "1", "7"}},
        // A wildcard source is the one file it matches; frame 5 matches twins.
        {"dupeseq", {"AB?D", "WXYZ", "1", "7"}, {{"COPYCMD", "/Y"}}},
        // Onto its own frames, last frame first.
        {"bumpseq", {"ABCD", "abcd", "1", "6", "1"}, {{"COPYCMD", "/Y"}}},
        {"bumpseq", {"ABCD", "WXYZ", "1", "6", "-1"}},
        {"dummyseq", {"ABCD", "0", "7"}},
        {"dummyseq", {"ABCD", "0", "7"}, {{"COPYCMD", "/Y"}}},
        {"dummyseq", {"ABCD", "0", "8"}, {{"COPYCMD", "/Y"}}, {"--hold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.answers[1] + (c.env.empty() ? "" : " COPYCMD=/Y"));
        TempDir dry_dir;
        put_mixed_folder(dry_dir);
        const Folder before = folder_state(dry_dir);
        std::vector<std::string> dry_args = c.options;
        dry_args.push_back("-n");
        dry_args.insert(dry_args.end(), c.answers.begin(), c.answers.end());
        const PipedRun dry = run_in(dry_dir, c.tool, dry_args, c.env);
        EXPECT_EQ(folder_state(dry_dir), before);
        EXPECT_EQ(dry.output.find("file(s) copied"), std::string::npos) << dry.output;

        TempDir real_dir;
        put_mixed_folder(real_dir);
        std::vector<std::string> real_args = c.options;
        real_args.insert(real_args.end(), c.answers.begin(), c.answers.end());
        const PipedRun real = run_in(real_dir, c.tool, real_args, c.env);
        const std::vector<Went> expected = foreseen(dry.output);
        EXPECT_GE(expected.size(), 6u) << dry.output;
        EXPECT_EQ(done(real.output, expected.size()), expected) << dry.output << "\n----\n" << real.output;
        EXPECT_EQ(dry.exit_code, real.exit_code) << dry.output << "\n----\n" << real.output;
        const bool some_fail = std::find(expected.begin(), expected.end(), Went::failed) != expected.end();
        EXPECT_EQ(dry.exit_code, some_fail ? 1 : 0);
    }
}

// The tools that do their own file work stop at the first failing frame:
// the dry run stops there too, with the same error stop (its location
// names the frame's pass), and the lines before it are the frames done.
TEST(DryRun, StopsWhereTheRealRunStops) {
    const std::vector<Case> cases = {
        {"unpadseq", {"ABCD", "1", "6"}},  // the gap at 3: File not found
        {"padseq", {"PQ", "1", "3"}},      // PQ0003 taken under another case
        {"wipeseq", {"ABCD", "1", "3"}},   // the gap at 3
        {"wipeseq", {"ABCD", "4", "6"}},   // 5 erases one twin only, 6 is read-only
        {"listseq", {"RO", "ABCD", "1", "3"}},
        // No interpreter to hand the first line to: Illegal function call.
        {"dupeseq", {"ABCD", "WXYZ", "1", "3"}, {{"COMSPEC", "/nonexistent/seqcmd"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.answers[1]);
        TempDir dry_dir;
        put_mixed_folder(dry_dir);
        const Folder before = folder_state(dry_dir);
        std::vector<std::string> dry_args = {"--dry-run"};
        dry_args.insert(dry_args.end(), c.answers.begin(), c.answers.end());
        const PipedRun dry = run_in(dry_dir, c.tool, dry_args, c.env);
        EXPECT_EQ(folder_state(dry_dir), before);

        TempDir real_dir;
        put_mixed_folder(real_dir);
        const PipedRun real = run_in(real_dir, c.tool, c.answers, c.env);
        EXPECT_GT(real.exit_code, 2) << real.output;
        EXPECT_EQ(dry.exit_code, real.exit_code) << dry.output;
        EXPECT_EQ(report_line_of(dry.output), report_line_of(real.output)) << dry.output << "\n----\n" << real.output;
        // The line on standard error names the same file.
        EXPECT_EQ(lines_of(dry.output).back(), lines_of(real.output).back());
        EXPECT_EQ(lines_of(dry.output).back().rfind(c.tool + ": ", 0), 0u) << dry.output;
        EXPECT_NE(dry.output.find(": the run would stop here)"), std::string::npos) << dry.output;
    }
}

// A list name that stands for a file the list must not cut: a second name
// of a frame, a link, a FIFO. The real run refuses each before it writes;
// the dry run foresees that refusal, and both leave the frame as it was.
TEST(DryRun, ForeseesTheListsTheRealRunRefuses) {
    const auto plant = [](const TempDir& dir, const std::string& how) {
        write_file(dir / "ABCD0001.TGA", tiny_picture());
        if (how == "hard link") fs::create_hard_link(dir / "ABCD0001.TGA", dir / "ANIM.IFL");
        if (how == "link") fs::create_symlink("ABCD0001.TGA", dir / "ANIM.IFL");
        if (how == "fifo") {
            ASSERT_EQ(::mkfifo((dir / "ANIM.IFL").c_str(), 0644), 0);
        }
    };
    for (const std::string how : {"hard link", "link", "fifo"}) {
        SCOPED_TRACE(how);
        TempDir dry_dir;
        plant(dry_dir, how);
        const PipedRun dry = run_in(dry_dir, "listseq", {"-n", "ANIM", "ABCD", "1", "2"}, {});
        TempDir real_dir;
        plant(real_dir, how);
        const PipedRun real = run_in(real_dir, "listseq", {"ANIM", "ABCD", "1", "2"}, {});
        EXPECT_EQ(real.exit_code, 75) << real.output;
        EXPECT_EQ(dry.exit_code, real.exit_code) << dry.output;
        EXPECT_NE(dry.output.find("create ANIM.IFL  ("), std::string::npos) << dry.output;
        EXPECT_EQ(lines_of(dry.output).back(), lines_of(real.output).back());
        for (const TempDir* dir : {&dry_dir, &real_dir}) EXPECT_EQ(read_file(*dir / "ABCD0001.TGA"), tiny_picture());
    }
}

// Where nothing stops: the dry run's lines are what the real run writes
// (the list's lines) or erases, and its closing line counts no failure.
TEST(DryRun, OwnFileWorkThatGoesThroughIsToldLineByLine) {
    TempDir dry_dir;
    put_mixed_folder(dry_dir);
    const PipedRun list_dry = run_in(dry_dir, "listseq", {"-n", "ANIM", "abcd", "1", "3"}, {});
    const PipedRun erase_dry = run_in(dry_dir, "wipeseq", {"-n", "ABCD", "4", "5"}, {});
    EXPECT_FALSE(fs::exists(dry_dir / "ANIM.IFL"));

    TempDir real_dir;
    put_mixed_folder(real_dir);
    const PipedRun list_real = run_in(real_dir, "listseq", {"ANIM", "abcd", "1", "3"}, {});
    const PipedRun erase_real = run_in(real_dir, "wipeseq", {"ABCD", "4", "5"}, {});
    ASSERT_EQ(list_real.exit_code, 0) << list_real.output;
    ASSERT_EQ(erase_real.exit_code, 0) << erase_real.output;

    const std::vector<std::string> list_lines = lines_of(list_dry.output);
    const auto created = std::find(list_lines.begin(), list_lines.end(), "create ANIM.IFL");
    ASSERT_NE(created, list_lines.end()) << list_dry.output;
    std::string told;
    for (auto line = created + 1; line != list_lines.end() && !line->empty(); ++line) told += *line + "\r\n";
    EXPECT_EQ(told, read_file(real_dir / "ANIM.IFL"));
    EXPECT_NE(list_dry.output.find("Dry run: 0 of 3 frames would fail\n"), std::string::npos);
    EXPECT_EQ(list_dry.exit_code, 0);

    EXPECT_NE(erase_dry.output.find("erase ABCD0004.TGA\nerase ABCD0005.TGA\n"), std::string::npos)
        << erase_dry.output;
    EXPECT_EQ(erase_dry.exit_code, 0);
    // The plain name erased the frame as typed, not its twin.
    EXPECT_FALSE(fs::exists(real_dir / "ABCD0005.TGA"));
    EXPECT_TRUE(fs::exists(real_dir / "abcd0005.tga"));
}

// PLAYSEQ's dry run asks no board: the running board sees no client, while
// the real run shows each frame that is there.
TEST(DryRun, PlayseqAsksNoBoardAndForeseesTheMissingFrame) {
    TempDir dir;
    put_mixed_folder(dir);
    BoardServer board(dir.path(), {.width = 8, .height = 8, .bits = 32});
    ASSERT_TRUE(board.ready());
    const std::map<std::string, std::string> env = {{"TARGPLUS", board.socket_path().string()}};

    const PipedRun dry = run_in(dir, "playseq", {"-n", "ABCD", "1", "4", "1"}, env);
    EXPECT_FALSE(fs::exists(board.snapshot_path())) << board.log();
    const PipedRun real = run_in(dir, "playseq", {"ABCD", "1", "4", "1"}, env);

    const std::vector<Went> expected = foreseen(dry.output);
    EXPECT_EQ(expected, (std::vector<Went>{Went::as_asked, Went::as_asked, Went::failed, Went::as_asked}))
        << dry.output;
    EXPECT_EQ(done(real.output, 4), expected) << real.output;
    EXPECT_EQ(dry.exit_code, 1);
    EXPECT_EQ(real.exit_code, 1);
    EXPECT_TRUE(fs::exists(board.snapshot_path()));
}

// On a terminal COPY would ask before it replaces: the dry run says so,
// keeps its lines on the screen above the summary, and asks nothing.
TEST(DryRun, OnATerminalATakenTargetWouldBeAskedAbout) {
    TempDir dir;
    put_mixed_folder(dir);
    const Folder before = folder_state(dir);
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = {"-n", "ABCD", "WXYZ", "1", "4"};
    auto session = PtySession::start(program("dupeseq"), options);
    ASSERT_TRUE(session->wait_for_exit()) << session->screen_text();
    EXPECT_EQ(session->exit_code(), 1);
    const std::string screen = session->screen_text();
    EXPECT_NE(screen.find("COPY ABCD0001.TGA WXYZ0001.TGA\n"
                          "COPY ABCD0002.TGA WXYZ0002.TGA  (target exists: asked)\n"
                          "COPY ABCD0003.TGA WXYZ0003.TGA  (source missing)\n"
                          "COPY ABCD0004.TGA WXYZ0004.TGA  (target exists, read-only: asked, and kept)\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Dry run: 1 of 4 frames would fail; 1 would keep a frame, 1 would ask"), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Overwrite"), std::string::npos);
    EXPECT_EQ(folder_state(dir), before);
}

}  // namespace
}  // namespace seq::test
