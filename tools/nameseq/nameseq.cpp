// NAMESEQ: gives a range of frames a new prefix, the frame numbers kept, one
// REN through the command interpreter per frame.
#include "copy_dialog.h"

namespace {

using namespace seq;

class Nameseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "NAMESEQ"; }

    TitleBlock title() const override {
        return {"                         NAMESEQ",
                "              Renames 3D Studio Targa Images.", 3};
    }

    FrameRange dialog(Console& console) override {
        answers_ = ask_two_prefixes_and_range(console, {
            "       Enter First Four Letters of File to Rename ",
            "       Enter First Four Letters of New File ",
            "       Enter the First Frame to Rename ",
            "       Enter the Last Frame to Rename ",
        });
        console.show_line("");
        return answers_.range;
    }

    DosError frame(Console& console, Number n) override {
        return run_file_command(console, "REN ", frame_name(answers_.old_prefix, n),
                                frame_name(answers_.new_prefix, n));
    }

    DosError summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({"              FILE SEQUENCE ", answers_.old_prefix, " RENAMED ",
                            answers_.new_prefix});
        console.show_items({"              FRAMES ", answers_.range.first, "TO ", answers_.range.last});
        return DosError::none;
    }

private:
    TwoPrefixAnswers answers_;
};

}  // namespace

int main() {
    Nameseq tool;
    return run_tool(tool);
}
