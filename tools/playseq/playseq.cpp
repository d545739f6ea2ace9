// PLAYSEQ: plays a range of frames on the display board, every nth frame,
// by running the viewer once per frame through the command interpreter.
#include <string>

#include "shared/command_bridge.h"
#include "shared/sequence_tool.h"

namespace {

using namespace seq;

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

    DosError prepare(Console&) override { return check_command_name(prefix_); }

    // No extension: the viewer adds ".tga" to a name without a dot.
    FrameStep frame(Console&, Number n) override {
        return FrameStep::command("PICLOAD " + frame_base_name(prefix_, n));
    }

    DosError summary(Console& console) override {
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

}  // namespace

int main() {
    Playseq tool;
    return run_tool(tool);
}
