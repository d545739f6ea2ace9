// BUMPSEQ: copies a range of frames to a new prefix with every frame number
// moved by a shift value, one COPY through the command interpreter per frame.
#include "shared/copy_dialog.h"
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
    DosError prepare(Console& console) override {
        if (DosError error = check_two_prefixes(answers_); failed(error)) return error;
        const ShiftOrder order =
            decide_shift_order(answers_.old_prefix, answers_.new_prefix, answers_.range, shift_,
                               [&] { return !console.check_break(); });
        backwards_ = order.backwards;
        return order.error;
    }

    bool runs_backwards() const override { return backwards_; }

    // Each name is padded for its own number: 5 + 10 gives a four-digit 0015.
    FrameStep frame(Console&, Number n) override {
        return file_command("COPY ", frame_name(answers_.old_prefix, n),
                            frame_name(answers_.new_prefix, shifted(n, shift_)));
    }

    DosError summary(Console& console) override {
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

}  // namespace

int main() {
    Bumpseq tool;
    return run_tool(tool);
}
