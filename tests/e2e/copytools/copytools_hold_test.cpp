// dummyseq --hold: each gap of the range gets a copy of the nearest frame
// below it (the template where there is none), through the same COPY lines;
// an existing frame gets no command at all, so nothing is asked or replaced.
#include <gtest/gtest.h>

#include "tests/e2e/copytools/frame_folder.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

class CopyToolsHoldTest : public ::testing::Test {
protected:
    // The interpreter beside the tools, behind a script that writes down
    // each command line it is handed.
    LaunchOptions logged(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        const auto interpreter = dir / "logging-interpreter";
        write_file(interpreter, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$COMMAND_LOG\"\nexec \"$SEQCMD\" \"$@\"\n");
        std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
        LaunchOptions options;
        options.cwd = frames;
        options.args = std::move(args);
        options.unset_env = {"COPYCMD"};
        options.env = std::move(env);
        options.env["COMSPEC"] = interpreter.string();
        options.env["SEQCMD"] = program("seqcmd").string();
        options.env["COMMAND_LOG"] = log.string();
        return options;
    }

    void put(const std::string& name) const { write_file(frames / name, frame_bytes(name)); }

    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(log)) return lines;
        const std::string text = read_file(log);
        for (std::size_t at = 0; at < text.size();) {
            const auto end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    TempDir dir;
    std::filesystem::path frames = dir / "frames";
    std::filesystem::path log = dir / "commands.log";
    std::string black = frame_bytes("BLACK.TGA");

    void SetUp() override {
        std::filesystem::create_directory(frames);
        write_file(frames / "BLACK.TGA", black);
    }
};

// A frame before the range holds the first gaps; an unpadded lower-case
// frame is a frame (no COPY onto its padded name) and holds the gaps after
// it; COPYCMD=/Y changes nothing for the frames that exist.
TEST_F(CopyToolsHoldTest, EachGapGetsTheFrameBeforeItAndExistingFramesNoCommand) {
    for (const char* name : {"ABCD0000.TGA", "ABCD0003.TGA", "ABCD0006.TGA", "abcd8.tga", "ABCD0012.TGA"}) put(name);
    const FolderContents before = folder_contents(frames);

    const PipedRun r = run_piped(program("dummyseq"), logged({"--hold"}, {{"COPYCMD", "/Y"}}), "ABCD\n1\n10\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("DUMMY FILE SEQUENCE ABCD CREATED"), std::string::npos) << r.output;
    EXPECT_EQ(commands(), (std::vector<std::string>{
                              "COPY ABCD0000.TGA ABCD0001.TGA",
                              "COPY ABCD0000.TGA ABCD0002.TGA",
                              "COPY ABCD0003.TGA ABCD0004.TGA",
                              "COPY ABCD0003.TGA ABCD0005.TGA",
                              "COPY ABCD0006.TGA ABCD0007.TGA",
                              "COPY abcd8.tga ABCD0009.TGA",
                              "COPY abcd8.tga ABCD0010.TGA",
                          }));
    FolderContents expected = before;
    for (const auto& [made, from] : {std::pair{"ABCD0001.TGA", "ABCD0000.TGA"}, {"ABCD0002.TGA", "ABCD0000.TGA"},
                                     {"ABCD0004.TGA", "ABCD0003.TGA"}, {"ABCD0005.TGA", "ABCD0003.TGA"},
                                     {"ABCD0007.TGA", "ABCD0006.TGA"}, {"ABCD0009.TGA", "abcd8.tga"},
                                     {"ABCD0010.TGA", "abcd8.tga"}})
        expected[made] = before.at(from);
    EXPECT_EQ(folder_contents(frames), expected);

    // The scan finds no gap left in the range.
    LaunchOptions scan;
    scan.cwd = frames;
    scan.args = {"--scan"};
    const PipedRun listed = run_piped(program("listseq"), scan, "");
    EXPECT_EQ(listed.output, "ABCD: 0 to 12, 12 frames, missing 11\n");
}

// With nothing below a gap the template holds it; with no frame of the
// prefix at all every frame gets the template, as without --hold.
TEST_F(CopyToolsHoldTest, TheTemplateHoldsWhatNoFrameStandsBefore) {
    put("ABCD0003.TGA");
    put("WXYZ0001.TGA");
    const PipedRun r = run_piped(program("dummyseq"), logged({"--hold", "ABCD", "1", "4"}), "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(commands(), (std::vector<std::string>{"COPY BLACK.TGA ABCD0001.TGA", "COPY BLACK.TGA ABCD0002.TGA",
                                                    "COPY ABCD0003.TGA ABCD0004.TGA"}));
    EXPECT_EQ(read_file(frames / "ABCD0002.TGA"), black);
    EXPECT_EQ(read_file(frames / "ABCD0004.TGA"), frame_bytes("ABCD0003.TGA"));

    std::filesystem::remove(log);
    const PipedRun all_new = run_piped(program("dummyseq"), logged({"--hold", "NEW", "1", "2"}), "");
    EXPECT_EQ(all_new.exit_code, 0) << all_new.output;
    EXPECT_EQ(commands(), (std::vector<std::string>{"COPY BLACK.TGA NEW0001.TGA", "COPY BLACK.TGA NEW0002.TGA"}));
}

// A prefix that names a folder ("shots/abcd", found ignoring case, or the
// DOS "shots\\ABCD") holds its gaps from the frames of that folder: a frame
// there is rendered, so even COPYCMD=/Y gets no COPY onto it.
TEST_F(CopyToolsHoldTest, APrefixInAFolderIsHeldByThatFolder) {
    const auto shots = frames / "shots";
    std::filesystem::create_directory(shots);
    for (const char* name : {"ABCD0001.TGA", "ABCD0003.TGA"}) write_file(shots / name, frame_bytes(name));
    const FolderContents before = folder_contents(shots);
    for (const char* prefix : {"shots/abcd", "SHOTS\\ABCD"}) {
        std::filesystem::remove(log);
        std::filesystem::remove(shots / "ABCD0002.TGA");
        const PipedRun r =
            run_piped(program("dummyseq"), logged({"--hold", prefix, "1", "3"}, {{"COPYCMD", "/Y"}}), "");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        const std::string folder = std::string(prefix).substr(0, 6);
        EXPECT_EQ(commands(), (std::vector<std::string>{"COPY " + folder + "ABCD0001.TGA " + prefix + "0002.TGA"}))
            << prefix;
        FolderContents expected = before;
        expected["ABCD0002.TGA"] = before.at("ABCD0001.TGA");
        EXPECT_EQ(folder_contents(shots), expected) << prefix;
    }
}

// Frames whose prefix begins with a dot are frames COPY finds like any
// other: they hold the gaps after them and get no COPY themselves.
TEST_F(CopyToolsHoldTest, FramesOfADotPrefixAreHeldToo) {
    for (const char* name : {".AB0001.TGA", ".AB0003.TGA"}) put(name);
    const PipedRun r = run_piped(program("dummyseq"), logged({"--hold", ".AB", "1", "3"}, {{"COPYCMD", "/Y"}}), "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(commands(), (std::vector<std::string>{"COPY .AB0001.TGA .AB0002.TGA"}));
    for (const char* name : {".AB0001.TGA", ".AB0002.TGA"})
        EXPECT_EQ(read_file(frames / name), frame_bytes(".AB0001.TGA")) << name;
    EXPECT_EQ(read_file(frames / ".AB0003.TGA"), frame_bytes(".AB0003.TGA"));
}

// On a terminal, where COPY would ask before each rendered frame, the held
// run asks nothing and ends with the usual summary screen.
TEST_F(CopyToolsHoldTest, OnATerminalNothingIsAsked) {
    put_frames(frames, "ABCD", 1, 2);
    put_frames(frames, "ABCD", 4, 5);
    LaunchOptions options;
    options.cwd = frames;
    options.args = {"--hold"};
    options.unset_env = {"COMSPEC", "COPYCMD"};
    auto s = PtySession::start(program("dummyseq"), options);
    answer(*s, "for Dummy File ? ", "ABCD");
    answer(*s, "First Dummy Frame ? ", "1");
    answer(*s, "Last Dummy Frame ? ", "5");
    ASSERT_TRUE(s->wait_for_exit()) << s->screen_text();
    EXPECT_EQ(s->exit_code(), 0);
    EXPECT_EQ(s->raw_output().find("Overwrite"), std::string::npos);
    EXPECT_EQ(s->screen_rows(), expected_screen({
                                    "",
                                    "",
                                    "              DUMMY FILE SEQUENCE ABCD CREATED",
                                    "              FRAMES  1 TO  5",
                                }));
    EXPECT_EQ(read_file(frames / "ABCD0003.TGA"), frame_bytes("ABCD0002.TGA"));
    EXPECT_EQ(read_file(frames / "ABCD0004.TGA"), frame_bytes("ABCD0004.TGA"));
}

}  // namespace
}  // namespace seq::test
