// BUMPSEQ: copies a range of frames to a new prefix with every frame number
// moved by a shift value, one COPY through the command interpreter per frame.
#include "shared/copy_dialog.h"
#include "shared/tool_help.h"
#include "shared/shift_order.h"

namespace {

using namespace seq;

class Bumpseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "BUMPSEQ"; }

    TitleBlock title() const override {
        return {"                          BUMPSEQ",
                "      Shifts the Frame Number of 3D Studio Targa Images.", 3};
    }

    FrameRange dialog(Console& console) override {
        answers_ = ask_two_prefixes_and_range(console, {
            "     Enter First Four Letters of the Images to Shift ",
            "     Enter First Four Letters for the New Shifted Images ",
            "     Enter the First Frame to be Shifted ",
            "     Enter the Last Frame to Shifted ",
        });
        shift_ = console.ask_number("     Enter the Shift Value for the Frames ");
        console.show_line("");
        console.show_line("");
        return answers_.range;
    }

    // Onto its own frames the copy runs last frame first, so that every
    // frame is copied before a shifted one replaces it.
    StepResult prepare(Console& console) override {
        if (StepResult checked = check_two_prefixes(answers_); failed(checked.error)) return checked;
        const ShiftOrder order =
            decide_shift_order(answers_.old_prefix, answers_.new_prefix, answers_.range, shift_,
                               [&] { return !console.check_break(); });
        backwards_ = order.backwards;
        if (!failed(order.error)) return DosError::none;
        // No copy of the range can run: named by the first of them.
        return {order.error, frame(console, answers_.range.first).command_line.value_or("")};
    }

    bool runs_backwards() const override { return backwards_; }

    // Each name is padded for its own number: 5 + 10 gives a four-digit 0015.
    FrameStep frame(Console&, Number n) override {
        return file_command("COPY ", frame_name(answers_.old_prefix, n),
                            frame_name(answers_.new_prefix, shifted(n, shift_)));
    }

    StepResult summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({"       FILE ", answers_.old_prefix, " FRAME SHIFTED BY ", shift_, "TO FILE ",
                            answers_.new_prefix});
        return DosError::none;
    }

private:
    TwoPrefixAnswers answers_;
    Number shift_ = 0;
    bool backwards_ = false;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view bumpseq_help = R"help(Copies a range of frames to a new prefix with every frame number moved by
a shift value: for each frame it hands the command interpreter one line
such as COPY ABCD0005.TGA WXYZ0015.TGA (shift 10). The prefixes may be the
same: then the frames are copied in the order that never copies a frame
already replaced, and COPY asks before it replaces each existing frame
(COPYCMD=/Y lets it run unattended).

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter First Four Letters of the Images to Shift"
     the prefix of the frames to copy: ABCD
  2. "Enter First Four Letters for the New Shifted Images"
     the prefix of the copies: WXYZ (or ABCD again)
  3. "Enter the First Frame to be Shifted"   the first frame number
  4. "Enter the Last Frame to Shifted"       the last frame number
  5. "Enter the Shift Value for the Frames"
     added to each frame number: 100, -5, 0.5
It then copies the frames one by one and ends with
"FILE ABCD FRAME SHIFTED BY 10 TO FILE WXYZ".

Examples, with the answers as arguments and from a pipe:
  bumpseq ABCD WXYZ 1 120 -5
  printf 'ABCD\nWXYZ\n1\n120\n100\n' | bumpseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument bumpseq_questions[] = {
    {"OLD", seq::AnswerKind::text},
    {"NEW", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
    {"SHIFT", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    Bumpseq tool;
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, bumpseq_help, seq::ToolKind::copy_commands, bumpseq_questions}, tool);
}
