// PADSEQ: puts the leading zeros into the names of a range of frames
// (ABCD12.TGA becomes ABCD0012.TGA), renaming each file itself, for frames
// up to 999; the reverse of UNPADSEQ.
#include <string>

#include "frame_files.h"
#include "sequence_tool.h"

namespace {

using namespace seq;

class Padseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "PADSEQ"; }

    TitleBlock title() const override {
        return {"                         PADSEQ",
                "     This Program ADDS Leading 0000's To Targa Images.", 3};
    }

    FrameRange dialog(Console& console) override {
        prefix_ = console.ask_text("       Enter the First Four Letters of the File ");
        console.show_line("");
        range_ = ask_frame_range(console, "       Enter the Starting Frame Number ",
                                 "       Enter the Ending Frame Number ");
        console.show_line("");
        range_.last = limit_last_frame(range_.last);
        console.show_line("");
        return range_;
    }

    DosError frame(Console&, Number n) override {
        return rename_frame(unpadded_frame_name(prefix_, n), frame_name(prefix_, n));
    }

    // The last frame shown is the one after the limit; this line has no
    // full stop, unlike UNPADSEQ's.
    DosError summary(Console& console) override {
        console.show_line("");
        console.show_items({"       ADDITION OF LEADING ZEROS FOR IMAGE FILE ", prefix_});
        console.show_items({"       FRAMES ", range_.first, " TO ", range_.last, " COMPLETED"});
        return DosError::none;
    }

private:
    std::string prefix_;
    FrameRange range_;
};

}  // namespace

int main() {
    Padseq tool;
    return run_tool(tool);
}
