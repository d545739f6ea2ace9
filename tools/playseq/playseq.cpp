// PLAYSEQ: plays a range of frames on the display board, every nth frame,
// by running the viewer once per frame through the command interpreter.
#include <string>

#include "shared/command_bridge.h"
#include "shared/sequence_tool.h"
#include "shared/tool_help.h"

namespace {

using namespace seq;

// PICLOAD's exit code for "TARGA driver not available".
constexpr int viewer_found_no_board = 255;

class Playseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "PLAYSEQ"; }

    TitleBlock title() const override {
        return {"                            PLAYSEQ",
                "           Sequentially Displays 3D Studio Targa Images.", 4};
    }

    FrameRange dialog(Console& console) override {
        prefix_ = console.ask_text("           Enter the First Four Letters of the File ");
        console.show_line("");
        first_ = console.ask_number("           Enter the Starting Frame to View ");
        last_ = console.ask_number("           Enter the Ending Frame to View ");
        const Number step = console.ask_number("           Enter nth Frame Value ");
        console.show_line("");
        return {first_, last_, step};
    }

    StepResult prepare(Console&) override { return check_command_prefix(prefix_); }

    // No extension: the viewer adds ".tga" to a name without a dot.
    FrameStep frame(Console&, Number n) override {
        return FrameStep::command("PICLOAD " + frame_base_name(prefix_, n));
    }

    // A viewer that found no board (none runs, a foreign one, one that
    // stopped answering) will find none for the next frame either: the run
    // ends there rather than failing the same way for every frame.
    DosError after_command(int exit_status) const override {
        return exit_status == viewer_found_no_board ? DosError::device_unavailable : DosError::none;
    }

    StepResult summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({" VIEWING OF ", prefix_, " FRAMES ", first_, " TO ", last_, " COMPLETED."});
        return DosError::none;
    }

private:
    std::string prefix_;
    Number first_ = 0;
    Number last_ = 0;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view playseq_help = R"help(Plays a range of frames on the display board, every frame or every nth:
for each frame it has the command interpreter start the viewer with the
frame's name (PICLOAD ABCD0007, which shows ABCD0007.TGA). The board,
targplus, must be running: start it first (targplus &), and watch it on
its monitor page (targplus --http 0 prints the address).

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter the First Four Letters of the File"
     the frame prefix: ABCD
  2. "Enter the Starting Frame to View"   the first frame number
  3. "Enter the Ending Frame to View"     the last frame number
  4. "Enter nth Frame Value"
     the step: 1 shows every frame, 2 every second one, -1 plays the
     range backwards (from a first frame above the last)
It then shows the frames one by one and ends with
"VIEWING OF ABCD FRAMES 1 TO 120 COMPLETED.". A frame the viewer cannot
show (a missing or broken file) is counted after the summary and the run
goes on; a viewer that finds no board ("TARGA driver not available") ends
the run at that frame with "Device unavailable" (exit code 68). It plays as fast as the
machine allows; to watch a sequence at its real speed, start the board
with targplus --fps 25, or set a running board with targplus --set-fps 25.

Examples, with the answers as arguments and from a pipe:
  playseq ABCD 1 120 2
  printf 'ABCD\n1\n120\n1\n' | playseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument playseq_questions[] = {
    {"PREFIX", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
    {"STEP", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    Playseq tool;
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, playseq_help, seq::ToolKind::viewer_commands, playseq_questions}, tool);
}
