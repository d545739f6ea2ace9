// WIPESEQ: erases the frame files of a range, with no confirmation once the
// last frame has been typed. A prefix with wildcards erases, at each frame
// number, every ordinary file that matches.
#include <string>
#include <variant>

#include "platform/dosfs/dosfs.h"
#include "shared/file_name_check.h"
#include "shared/frame_files.h"
#include "shared/sequence_tool.h"
#include "shared/program_options.h"

namespace {

using namespace seq;

// An erase reports only that nothing matched, that a match is protected,
// and the name's own faults; whatever else keeps a file from going (a
// folder in the prefix that is missing, one that cannot be read) is "File
// not found", as it was for DOS's search-and-delete.
DosError as_erase_failure(DosError error) {
    switch (error) {
    case DosError::none:
    case DosError::file_not_found:
    case DosError::path_file_access_error:
    case DosError::bad_file_name:
    case DosError::device_unavailable:
        return error;
    default:
        return is_disk_error(error) ? error : DosError::file_not_found;
    }
}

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

    // The name is a search pattern: a wildcard passes the check for an erase.
    FrameStep frame(Console&, Number n) override {
        auto checked = check_file_name(frame_name(prefix_, n), NameUse::erase);
        if (auto* error = std::get_if<DosError>(&checked)) return *error;
        return as_erase_failure(dosfs::erase_matching(std::get<CheckedName>(checked).path));
    }

    DosError summary(Console& console) override {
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
frame number, every ordinary file that matches. Read-only files, hidden
files and folders are never erased.

Start it without arguments in the folder that holds the frames. It clears
the screen, shows its title and a warning, and asks, in this order:
  1. "Enter the First Four Letters of the File"
     the frame prefix: ABCD
  2. "Enter the First Frame to ERASE"   the first frame number
  3. "Enter the Last Frame to ERASE"    the last frame number
It then erases the frames one by one and ends with
"DELETION OF ABCD IMAGE FILES 1 TO 120 COMPLETED.". A frame that is
missing stops it with "File not found" (53); a read-only one with
"Path/File access error" (75). What was erased before stays erased.

Example, with the answers from a pipe:
  printf 'ABCD\n1\n120\n' | wipeseq
)help";

}  // namespace

int main(int argc, char** argv) {
    const seq::ProgramInfo program = {SEQ_PROGRAM_NAME, seq::tool_usage, wipeseq_help,
                                      seq::tool_help_tail(seq::ToolKind::own_file_work)};
    if (auto code = seq::take_only_standard_options(argc, argv, program)) return *code;
    Wipeseq tool;
    return run_tool(tool);
}
