// LISTSEQ: writes an image file list (.IFL) naming the frames of a range,
// one frame name per line with CR LF, whether the frames exist or not.
#include <string>

#include "platform/dosfs/dosfs.h"
#include "shared/file_name_check.h"
#include "shared/sequence_tool.h"

namespace {

using namespace seq;

class Listseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "LISTSEQ"; }

    TitleBlock title() const override {
        return {"                             LISTSEQ",
                "           Creates IFL File for Sequential Targa Images.", 4};
    }

    FrameRange dialog(Console& console) override {
        list_name_ = console.ask_text("     Enter Name for IFL File You Want Created ");
        prefix_ = console.ask_text("     Enter Targa Image Name (Four Letters) ");
        console.show_line("");
        const FrameRange range =
            ask_frame_range(console, "     Enter Image Starting #", "     Enter Image Ending #");
        console.show_line("");
        return range;
    }

    // The list is created (or emptied) before the first frame, so a range
    // without passes still leaves a file of 0 bytes.
    DosError prepare(Console&) override {
        auto checked = check_file_name(list_name_ + ".IFL", NameUse::create);
        if (auto* error = std::get_if<DosError>(&checked)) return *error;
        return list_.create(std::get<CheckedName>(checked).path);
    }

    FrameStep frame(Console&, Number n) override {
        return list_.write(frame_name(prefix_, n) + "\r\n");
    }

    bool clears_after_frame() const override { return false; }

    DosError summary(Console& console) override {
        if (DosError error = list_.close(); failed(error)) return error;
        console.show_line("");
        console.show_items({"                   FILE: ", list_name_, ".IFL CREATED "});
        return DosError::none;
    }

    void close_files() override { (void)list_.close(); }

private:
    std::string list_name_;
    std::string prefix_;
    dosfs::OutputFile list_;
};

}  // namespace

int main() {
    Listseq tool;
    return run_tool(tool);
}
