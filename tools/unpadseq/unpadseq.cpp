// UNPADSEQ: takes the leading zeros out of the names of a range of frames
// (ABCD0012.TGA becomes ABCD12.TGA), renaming each file itself, for frames
// up to 999.
#include <string>

#include "frame_files.h"
#include "sequence_tool.h"

namespace {

using namespace seq;

class Unpadseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "UNPADSEQ"; }

    TitleBlock title() const override {
        return {"                          UNPADSEQ",
                "   This Program Strips Leading 0000's from 3ds Targa Images.", 4};
    }

    FrameRange dialog(Console& console) override {
        prefix_ = console.ask_text("      Enter the First Four Letters of the File ");
        console.show_line("");
        range_.first = console.ask_number("      Enter the Starting Frame Number ");
        range_.last = console.ask_number("      Enter the Ending Frame Number ");
        range_.step = 1;
        console.show_line("");
        range_.last = limit_last_frame(range_.last);
        console.show_line("");
        return range_;
    }

    DosError frame(Console&, Number n) override {
        return rename_frame(frame_name(prefix_, n), unpadded_frame_name(prefix_, n));
    }

    // The last frame shown is the one after the limit.
    DosError summary(Console& console) override {
        console.show_line("");
        console.show_text(" DELETION OF LEADING ZEROS FOR IMAGE FILE ");
        console.show_text(prefix_);
        console.end_line();
        console.show_text(" FRAMES ");
        console.show_number(range_.first);
        console.show_text(" TO ");
        console.show_number(range_.last);
        console.show_text(" COMPLETED.");
        console.end_line();
        return DosError::none;
    }

private:
    std::string prefix_;
    FrameRange range_;
};

}  // namespace

int main() {
    Unpadseq tool;
    return run_tool(tool);
}
