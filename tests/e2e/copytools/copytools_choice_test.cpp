// All and Keep all at the interpreter's overwrite question: one answer
// holds for every later frame of the run, which the tool hands to the
// interpreter as a switch of its COPY (/Y or /K), so the question is never
// asked again, and the failure line names the lines as they were run.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/copytools/frame_folder.h"
#include "tests/support/launch_options.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_screen.h"

namespace seq::test {
namespace {

using namespace std::chrono_literals;

class CopyToolsChoiceTest : public ::testing::Test {
protected:
    std::unique_ptr<PtySession> start(std::string_view tool) {
        LaunchOptions options;
        options.cwd = dir.path();
        options.unset_env = {"COMSPEC", "COPYCMD"};
        return PtySession::start(program(tool), options);
    }

    static std::size_t questions_asked(const PtySession& s) {
        std::size_t n = 0;
        const std::string& out = s.raw_output();
        for (auto at = out.find("Overwrite "); at != std::string::npos; at = out.find("Overwrite ", at + 1)) ++n;
        return n;
    }


    TempDir dir;
};

// 240 frames of which 10 are missing: one answer at frame 1, then the
// gaps are filled and the 229 other rendered frames replaced (All) or kept
// (Keep all) without another question.
TEST_F(CopyToolsChoiceTest, DummyOverAFilledRangeNeedsOneAnswer) {
    const std::set<int> gaps = {3, 17, 50, 51, 52, 53, 100, 180, 200, 240};
    struct Case {
        const char* answer;
        bool replaces;
    };
    for (const Case& c : {Case{"A", true}, Case{"k", false}}) {
        SCOPED_TRACE(c.answer);
        for (const std::string& name : list_dir(dir.path())) std::filesystem::remove(dir / name);
        const std::string black = frame_bytes("BLACK.TGA");
        write_file(dir / "BLACK.TGA", black);
        for (int n = 1; n <= 240; ++n)
            if (!gaps.count(n)) write_file(dir / frame_name("ABCD", n), frame_bytes(frame_name("ABCD", n)));

        auto s = start("dummyseq");
        answer(*s, "for Dummy File ? ", "ABCD");
        answer(*s, "First Dummy Frame ? ", "1");
        answer(*s, "Last Dummy Frame ? ", "240");
        ASSERT_TRUE(s->wait_for_text("Overwrite ABCD0001.TGA (Yes/No/All/Keep all)? ")) << s->screen_text();
        ASSERT_TRUE(s->wait_until_reading());
        s->type(c.answer);
        s->type("\r");
        ASSERT_TRUE(s->wait_for_text("FRAMES  1 TO  240", 60s)) << s->screen_text();
        ASSERT_TRUE(s->wait_for_exit(30s)) << s->screen_text();
        EXPECT_EQ(s->exit_code(), 0);
        EXPECT_EQ(questions_asked(*s), 1u);
        EXPECT_EQ(s->screen_text().find("failed"), std::string::npos) << s->screen_text();

        const FolderContents after = folder_contents(dir.path());
        ASSERT_EQ(after.size(), 241u);
        for (int n = 1; n <= 240; ++n) {
            const std::string name = frame_name("ABCD", n);
            const bool black_now = gaps.count(n) || c.replaces;
            EXPECT_EQ(after.at(name), black_now ? black : frame_bytes(name)) << name;
        }
    }
}

// After the choice every line carries its switch; a later copy that fails
// is named in the closing line as it was run, switch included.
TEST_F(CopyToolsChoiceTest, TheFailureLineShowsTheSwitchTheChoiceAdded) {
    struct Case {
        const char* answer;
        const char* line_switch;
        bool replaces;
    };
    for (const Case& c : {Case{"all", " /Y", true}, Case{"Keep all", " /K", false}}) {
        SCOPED_TRACE(c.answer);
        for (const std::string& name : list_dir(dir.path())) std::filesystem::remove(dir / name);
        put_frames(dir.path(), "ABCD", 1, 3);
        std::filesystem::remove(dir / "ABCD0002.TGA");
        put_frames(dir.path(), "WXYZ", 1, 1);
        put_frames(dir.path(), "WXYZ", 3, 3);

        auto s = start("dupeseq");
        answer(*s, "of File to Copy ? ", "ABCD");
        answer(*s, "of New File ? ", "WXYZ");
        answer(*s, "First Frame to Copy ? ", "1");
        answer(*s, "Last Frame to Copy ? ", "3");
        ASSERT_TRUE(s->wait_for_text("Overwrite WXYZ0001.TGA (Yes/No/All/Keep all)? ")) << s->screen_text();
        ASSERT_TRUE(s->wait_until_reading());
        s->type(c.answer);
        s->type("\r");
        const std::string failure = std::string("1 of 3 frame commands failed; the first: ") +
                                    "COPY ABCD0002.TGA WXYZ0002.TGA" + c.line_switch;
        ASSERT_TRUE(s->wait_for_text(failure, 30s)) << s->screen_text();
        ASSERT_TRUE(s->wait_for_exit(30s)) << s->screen_text();
        EXPECT_EQ(s->exit_code(), 1);
        EXPECT_EQ(questions_asked(*s), 1u);
        for (const int n : {1, 3})
            EXPECT_EQ(read_file(dir / frame_name("WXYZ", n)),
                      frame_bytes(frame_name(c.replaces ? "ABCD" : "WXYZ", n)));
        EXPECT_FALSE(std::filesystem::exists(dir / "WXYZ0002.TGA"));
    }
}

// A line that fits the interpreter only without the switch (a source deep
// in folders, 124 characters in all) is run as named after an All: COPY
// asks again there instead of the run stopping at a line that fits, and
// nothing is replaced that was not answered for.
TEST_F(CopyToolsChoiceTest, ALineWithNoRoomForTheSwitchIsAskedAgain) {
    const std::string deep(93, 'd');
    std::filesystem::create_directory(dir / deep);
    put_frames(dir / deep, "ABCD", 1, 2);
    put_frames(dir.path(), "WXYZ", 1, 2);
    const std::string line = "COPY " + deep + "/ABCD0002.TGA WXYZ0002.TGA";
    ASSERT_EQ(line.size(), 124u);

    auto s = start("dupeseq");
    answer(*s, "of File to Copy ? ", deep + "/ABCD");
    answer(*s, "of New File ? ", "WXYZ");
    answer(*s, "First Frame to Copy ? ", "1");
    answer(*s, "Last Frame to Copy ? ", "2");
    ASSERT_TRUE(s->wait_for_text("Overwrite WXYZ0001.TGA (Yes/No/All/Keep all)? ")) << s->screen_text();
    ASSERT_TRUE(s->wait_until_reading());
    s->type("A\r");
    ASSERT_TRUE(s->wait_for_text("Overwrite WXYZ0002.TGA (Yes/No/All/Keep all)? ", 30s)) << s->screen_text();
    ASSERT_TRUE(s->wait_until_reading());
    s->type("n\r");
    ASSERT_TRUE(s->wait_for_exit(30s)) << s->screen_text();
    EXPECT_EQ(s->exit_code(), 0) << s->screen_text();
    EXPECT_EQ(read_file(dir / "WXYZ0001.TGA"), frame_bytes("ABCD0001.TGA"));
    EXPECT_EQ(read_file(dir / "WXYZ0002.TGA"), frame_bytes("WXYZ0002.TGA"));
}

}  // namespace
}  // namespace seq::test
