// DUMMY: fills a range of frame numbers with copies of the template frame
// BLACK.TGA of the current directory, one COPY through the command
// interpreter per frame. The template is the user's own and is not looked at.
#include <string>

#include "shared/copy_dialog.h"

namespace {

using namespace seq;

class Dummy final : public SequenceTool {
public:
    std::string_view module_name() const override { return "DUMMY"; }

    TitleBlock title() const override {
        return {"                          DUMMY",
                "          Creates Sequential Numbered DUMMY Frames.", 3};
    }

    FrameRange dialog(Console& console) override {
        prefix_ = console.ask_text("       Enter First Four Letters for Dummy File ");
        console.show_line("");
        range_ = ask_frame_range(console, "       Enter the First Dummy Frame ",
                                 "       Enter the Last Dummy Frame ");
        template_base_name_ = "BLACK";
        console.show_line("");
        return range_;
    }

    DosError prepare(Console&) override { return check_command_name(prefix_); }

    // No drive or directory: the template of the current directory.
    FrameStep frame(Console&, Number n) override {
        return file_command("COPY ", template_base_name_ + ".TGA", frame_name(prefix_, n));
    }

    DosError summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({"              DUMMY FILE SEQUENCE ", prefix_, " CREATED "});
        console.show_items({"              FRAMES ", range_.first, "TO ", range_.last});
        return DosError::none;
    }

private:
    std::string prefix_;
    std::string template_base_name_;
    FrameRange range_;
};

}  // namespace

int main() {
    Dummy tool;
    return run_tool(tool);
}
