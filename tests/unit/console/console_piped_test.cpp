// The console on pipes: answers read line by line and echoed, a form feed
// for each screen clearing, no control sequence at all, no closing prompt.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"

namespace seq::test {
namespace {

const std::filesystem::path driver = CONSOLE_DRIVER;

struct Piped {
    TempDir dir;
    PipedRun run;
};

std::unique_ptr<Piped> run_driver(const std::string& scenario, std::string_view input) {
    auto p = std::make_unique<Piped>();
    LaunchOptions options;
    options.args = {scenario};
    options.cwd = p->dir.path();
    p->run = run_piped(driver, options, input);
    return p;
}

TEST(ConsolePiped, AnswersAreEchoedSoTheLogReadsLikeTheScreen) {
    const auto p = run_driver("dialog", "AB,CD\n   ABCD   \n1E40\n12abc\n -3 \n");
    EXPECT_EQ(p->run.exit_code, 0);
    EXPECT_EQ(p->run.output,
              "\fTITLE\n"
              "Name? AB,CD\n\nRedo from start\n"
              "Name?    ABCD   \n"
              "TEXT [ABCD]\n"
              "Number? 1E40\n\nOverflow\nRedo from start\n"
              "Number? 12abc\n\nRedo from start\n"
              "Number?  -3 \n"
              "NUMBER-3 \n");
    EXPECT_TRUE(std::filesystem::exists(p->dir / "closed.txt"));
}

TEST(ConsolePiped, LineEndsAndOverlongLines) {
    // CR LF line ends, a last line without its line end, a line cut at 255
    // (which, shown back, does not fit behind "TEXT [").
    const auto p = run_driver("dialog", std::string(300, 'x') + "\r\n7");
    EXPECT_EQ(p->run.exit_code, 0);
    const std::string x255(255, 'x');
    EXPECT_EQ(p->run.output, "\fTITLE\nName? " + x255 + "\nTEXT [\n" + x255 + "]\nNumber? 7\nNUMBER 7 \n");
}

TEST(ConsolePiped, ALoneCarriageReturnEndsAnAnswerLine) {
    // Answers written with CR alone, and a CR LF pair, which is one line end.
    const auto p = run_driver("dialog", "ABCD\r7\r\n");
    EXPECT_EQ(p->run.exit_code, 0);
    EXPECT_EQ(p->run.output, "\fTITLE\nName? ABCD\nTEXT [ABCD]\nNumber? 7\nNUMBER 7 \n");
}

TEST(ConsolePiped, EndOfInputAtAQuestionIsAnErrorStop) {
    const auto p = run_driver("dialog", "ABCD\n");
    EXPECT_EQ(p->run.exit_code, 62);
    EXPECT_EQ(mask_report_addresses(p->run.output), "\fTITLE\nName? ABCD\nTEXT [ABCD]\nNumber? \n" +
                                                       masked_report_line("Input past end of file", "DRIVER") + "\n");
    EXPECT_TRUE(std::filesystem::exists(p->dir / "closed.txt"));
}

TEST(ConsolePiped, ErrorStopHasNoClosingPromptAndExitsWithItsNumber) {
    const auto p = run_driver("error", "");
    EXPECT_EQ(p->run.exit_code, 53);
    EXPECT_TRUE(p->run.output.starts_with("\fhalf a row\n" + report_words("File not found", "DRIVER")))
        << p->run.output;
    EXPECT_TRUE(p->run.output.ends_with(":0003\n")) << p->run.output;
    EXPECT_EQ(p->run.output.find("Hit any key"), std::string::npos);
    EXPECT_EQ(p->run.output.find("not shown"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(p->dir / "closed.txt"));
}

TEST(ConsolePiped, CtrlBreakIsABreakStopWithoutClosingPrompt) {
    const auto p = run_driver("busy-interrupted", "");
    EXPECT_EQ(p->run.exit_code, 130);
    EXPECT_EQ(p->run.output, "\fworking\n*Break*");
    EXPECT_TRUE(std::filesystem::exists(p->dir / "closed.txt"));
}

TEST(ConsolePiped, NoControlSequenceIsEverWritten) {
    for (const char* scenario : {"fit", "scroll", "child", "error"}) {
        const auto p = run_driver(scenario, "");
        EXPECT_EQ(p->run.output.find('\x1b'), std::string::npos) << scenario;
        EXPECT_EQ(p->run.output.find('\r'), std::string::npos) << scenario;
    }
    // The fit rule holds on pipes too: its line ends are in the log.
    const auto p = run_driver("fit", "");
    EXPECT_TRUE(p->run.output.starts_with(std::string("\f") + std::string(60, 'a') + "\n" + std::string(30, 'b') +
                                         std::string(30, 'c') + "\n"));
}

}  // namespace
}  // namespace seq::test
