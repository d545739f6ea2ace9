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
        range_ = ask_frame_range(console, "      Enter the Starting Frame Number ",
                                 "      Enter the Ending Frame Number ");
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
        console.show_items({" DELETION OF LEADING ZEROS FOR IMAGE FILE ", prefix_});
        console.show_items({" FRAMES ", range_.first, " TO ", range_.last, " COMPLETED."});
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
