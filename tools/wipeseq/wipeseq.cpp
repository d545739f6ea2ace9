// WIPESEQ: erases the frame files of a range, with no confirmation once the
// last frame has been typed. A prefix with '?' erases, at each frame
// number, every ordinary file of that number that matches.
#include <string>

#include "shared/frame_files.h"
#include "shared/sequence_tool.h"
#include "shared/tool_help.h"

namespace {

using namespace seq;

class Wipeseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "WIPESEQ"; }

    TitleBlock title() const override {
        return {"                            WIPESEQ",
                "      This Program ERASES a sequence of 3DS Targa Images.", 2};
    }

    FrameRange dialog(Console& console) override {
        console.show_line("        **** WARNING - THIS PROGRAM ERASES FILES **** ");
        console.show_line("");
        console.show_line("");
        prefix_ = console.ask_text("        Enter the First Four Letters of the File ");
        console.show_line("");
        range_ = ask_frame_range(console, "        Enter the First Frame to ERASE ",
                                 "        Enter the Last Frame to ERASE ");
        console.show_line("");
        return range_;
    }

    // The name is a search pattern: a '?' passes the check for an erase.
    FrameStep frame(Console&, Number n) override {
        std::string name = frame_name(prefix_, n);
        return {erase_frame(name), std::move(name)};
    }
    FramePlan plan_frame(Console&, Number n) override { return FramePlan::erase(frame_name(prefix_, n)); }

    StepResult summary(Console& console) override {
        console.show_line("");
        console.show_items({"   DELETION OF ", prefix_, " IMAGE FILES  ", range_.first, " TO ", range_.last,
                            " COMPLETED."});
        return DosError::none;
    }

private:
    std::string prefix_;
    FrameRange range_;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view wipeseq_help = R"help(Erases the frame files of a range, with no confirmation once the last
frame number is typed. A prefix with wildcards (AB??) erases, at each
frame number, every ordinary file of that number that matches: each ?
stands for one character. A prefix with a * stops it with "Bad file
name" (64) before anything is erased. Read-only files, hidden files and
folders are never erased.

Start it in the folder that holds the frames. It clears the screen, shows
its title and a warning, and asks, in this order (or takes the answers as
arguments):
  1. "Enter the First Four Letters of the File"
     the frame prefix: ABCD
  2. "Enter the First Frame to ERASE"   the first frame number
  3. "Enter the Last Frame to ERASE"    the last frame number
It then erases the frames one by one and ends with
"DELETION OF ABCD IMAGE FILES 1 TO 120 COMPLETED.". A frame that is
missing stops it with "File not found" (53); a read-only one with
"Path/File access error" (75). What was erased before stays erased.

Examples, with the answers as arguments and from a pipe:
  wipeseq ABCD 1 120
  printf 'ABCD\n1\n120\n' | wipeseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument wipeseq_questions[] = {
    {"PREFIX", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    Wipeseq tool;
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, wipeseq_help, seq::ToolKind::own_file_work, wipeseq_questions}, tool);
}
