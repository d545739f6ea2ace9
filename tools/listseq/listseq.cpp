// LISTSEQ: writes an image file list (.IFL) naming the frames of a range,
// one frame name per line with CR LF, whether the frames exist or not.
#include <string>

#include "platform/dosfs/dosfs.h"
#include "shared/frame_files.h"
#include "shared/scan_report.h"
#include "shared/sequence_tool.h"
#include "shared/tool_help.h"

namespace {

using namespace seq;

// The typed answers are the state the later steps work from: dialog() stores the list name and
// prefix, prepare() opens the list under that name, frame() adds one line per call, and summary()
// closes the list before it reports success. prepare() and frame() therefore need dialog() to have
// run first.
class Listseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "LISTSEQ"; }

    TitleBlock title() const override {
        return {"                             LISTSEQ",
                "           Creates IFL File for Sequential Targa Images.", 4};
    }

    FrameRange dialog(Console& console) override {
        // Kept without the extension, because prepare(), prepare_plan() and summary() each add
        // ".IFL" themselves.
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
    StepResult prepare(Console&) override {
        // Set before the file is created, so that a failed create is still reported with the full
        // name: ANIM gives ANIM.IFL.
        list_file_ = list_name_ + ".IFL";
        return {create_list(list_file_, list_), list_file_};
    }

    FrameStep frame(Console&, Number n) override {
        // The line end is spelled out as part of the text. An error carries the list's name rather
        // than the frame's, since the list is the file being written.
        return {list_.write(frame_name(prefix_, n) + "\r\n"), list_file_};
    }

    // Builds the name again instead of reading list_file_, which stays empty until prepare() has
    // run. The expression must match the one in prepare(), or the plan would name a different
    // file.
    std::optional<FramePlan> prepare_plan() const override { return FramePlan::create(list_name_ + ".IFL"); }
    // Uses the same frame_name() call as frame(), so the planned line and the written one agree;
    // the CR LF is left out here.
    FramePlan plan_frame(Console&, Number n) override { return FramePlan::list_line(frame_name(prefix_, n)); }

    bool clears_after_frame() const override { return false; }

    StepResult summary(Console& console) override {
        // The close comes before the message, so a list whose close fails returns the error with
        // its name and is not announced as created.
        if (DosError error = list_.close(); failed(error)) return {error, list_file_};
        console.show_line("");
        console.show_items({"                   FILE: ", list_name_, ".IFL CREATED "});
        return DosError::none;
    }

    // There is no way to return an error from here, so the result is dropped; the close that gets
    // checked is the one in summary().
    void close_files() override { (void)list_.close(); }

private:
    std::string list_name_;
    std::string prefix_;
    std::string list_file_;  // the list's name as typed, with ".IFL"
    // A member because it has to stay open from prepare() through every frame() call.
    dosfs::OutputFile list_;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view listseq_help = R"help(Writes an image file list (NAME.IFL) that names the frames of a range, one
frame name per line, each ended by CR LF, in frame order. The frames need
not exist: the list names them either way.

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter Name for IFL File You Want Created"
     the list's name without extension, at most eight characters (.IFL is
     added, and the file takes the upper-case name): ANIM gives ANIM.IFL.
     An existing list of that name is replaced (never a read-only one,
     nor one that is also another file by a second name, a hard link).
  2. "Enter Targa Image Name (Four Letters)"
     the frame prefix, used as typed: ABCD
  3. "Enter Image Starting #"     the first frame number
  4. "Enter Image Ending #"       the last frame number
It then writes the list and shows "FILE: ANIM.IFL CREATED".

With --scan it asks nothing and writes nothing: it prints one line for
each frame sequence in the folder (the current one unless named), with its
first and last frame, how many frames it has and the whole frames missing
between them, as ranges. A padded and an unpadded name of one frame
(ABCD0007.TGA, ABCD7.TGA), or two names that differ only in case, count
once, and the line says which frames have more than one file.

Examples, with the answers as arguments and from a pipe:
  listseq ANIM ABCD 1 120
  printf 'ANIM\nABCD\n1\n120\n' | listseq
  listseq --scan renders
which prints, for example:
  ABCD: 1 to 240, 230 frames, missing 5, 17 to 19, 100
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument listseq_questions[] = {
    {"LIST", seq::AnswerKind::text},
    {"PREFIX", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    Listseq tool;
    // A local of main, so the array outlives the run_tool_program() call that is given it.
    const seq::ToolOption options[] = {{
        .name = "--scan",
        .help = "  --scan [FOLDER]\n"
                "                 lists the frame sequences of the folder and their gaps,\n"
                "                 without a dialog\n",
        .take = {},
        .run_instead = [](std::span<const std::string_view> arguments) {
            // Works from its arguments alone and captures nothing, so the scan never touches the
            // Listseq object above.
            return seq::print_folder_scan(SEQ_PROGRAM_NAME, arguments);
        },
    }};
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, listseq_help, seq::ToolKind::own_file_work, listseq_questions, options},
        tool);
}
