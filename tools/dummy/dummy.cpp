// DUMMY: fills a range of frame numbers with copies of the template frame
// BLACK.TGA of the current directory, one COPY through the command
// interpreter per frame. The template is the user's own: DUMMY only looks
// that it is there before the first frame.
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/typed_name.h"
#include "shared/copy_dialog.h"
#include "shared/frame_scan.h"
#include "shared/tool_help.h"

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

    // --hold: a gap gets a copy of the frame before it, an existing frame
    // no command at all.
    void hold() { hold_ = true; }

    StepResult prepare(Console&) override {
        StepResult checked{check_new_frame_prefix(prefix_), prefix_};
        if (failed(checked.error)) return checked;
        if (hold_) {
            if (StepResult read = read_held_frames(); failed(read.error)) return read;
        }
        return check_template();
    }

    // No drive or directory: the template of the current directory.
    FrameStep frame(Console&, Number n) override {
        std::string source = template_base_name_ + ".TGA";
        if (hold_) {
            if (has_frame(held_, n)) return DosError::none;
            if (const ScannedFrame* before = frame_before(held_, n)) source = held_folder_ + before->names.front();
        }
        return file_command("COPY ", source, frame_name(prefix_, n));
    }

    FramePlan plan_frame(Console& console, Number n) override {
        if (hold_ && has_frame(held_, n)) return FramePlan::nothing(frame_name(prefix_, n) + " is there: no COPY");
        return SequenceTool::plan_frame(console, n);
    }

    StepResult summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({"              DUMMY FILE SEQUENCE ", prefix_, " CREATED "});
        console.show_items({"              FRAMES ", range_.first, "TO ", range_.last});
        return DosError::none;
    }

private:
    // Every copy with no held frame before it is a copy of the template:
    // without it (or with a folder or a device in its place) none could
    // work, so that is one stop before the first frame rather than one
    // failure per frame. A run that copies no template needs none: a range
    // without frames, or a held first frame (or one below it), which then
    // holds every later gap too.
    StepResult check_template() const {
        if (range_.first > range_.last) return DosError::none;
        if (hold_ && (has_frame(held_, range_.first) || frame_before(held_, range_.first))) return DosError::none;
        const std::string template_name = template_base_name_ + ".TGA";
        const auto found = dosfs::resolve(template_name);
        const bool usable = found && dosfs::entry_kind(*found) == dosfs::EntryKind::ordinary_file;
        return {usable ? DosError::none : DosError::file_not_found, template_name};
    }

    // The prefix's frames as the folder holds them before the first copy
    // (read once, ignoring case, padded and unpadded names alike), so that
    // every gap is held by a frame that was rendered, never by a copy.
    // A prefix may name a folder ("shots/ABCD"): its frames are those of
    // that folder, found as the COPY lines will find it, and a frame held
    // from there is named through the folder as typed.
    StepResult read_held_frames() {
        const std::string first_name = frame_name(prefix_, range_.first);
        const auto read = dosfs::read_typed_name(first_name);
        if (!read) return {read.error(), prefix_};
        const dosfs::TypedName& typed = *read;
        // The frame name's last part ends with what frame_name() added to
        // the prefix, so the prefix's own last part is what stands before.
        const std::size_t added = first_name.size() - prefix_.size();
        if (typed.last.size() < added) return DosError::none;  // no frame name there to hold
        const std::string own_prefix = typed.last.substr(0, typed.last.size() - added);
        held_folder_ = prefix_.substr(0, prefix_.size() - own_prefix.size());
        std::vector<FrameSequence> sequences;
        // A frame named with a leading dot is one COPY finds like any other.
        if (DosError error = scan_folder(typed.folder_path(), sequences, dosfs::DotFiles::included); failed(error))
            return {error, held_folder_};
        if (const FrameSequence* found = find_sequence(sequences, own_prefix)) held_ = *found;
        return DosError::none;
    }

    std::string prefix_;
    std::string template_base_name_;
    FrameRange range_;
    bool hold_ = false;
    std::string held_folder_;  // the prefix's folder part as typed ("shots/")
    FrameSequence held_;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view dummy_help = R"help(Fills a range of frame numbers with copies of the template frame
BLACK.TGA of the current folder: for each frame it hands the command
interpreter one line such as COPY BLACK.TGA ABCD0007.TGA. Frames that exist
are kept unless replacing them is allowed (a "Yes" on a terminal, or
COPYCMD=/Y), so it fills the gaps around rendered frames.

Start it in the folder that holds the frames and BLACK.TGA. It clears the
screen, shows its title and asks, in this order (or takes the answers as
arguments):
  1. "Enter First Four Letters for Dummy File"
     the prefix of the frames to make: ABCD
  2. "Enter the First Dummy Frame"   the first frame number
  3. "Enter the Last Dummy Frame"    the last frame number
It then copies the template once per frame and ends with
"DUMMY FILE SEQUENCE ABCD CREATED" and "FRAMES 1 TO 10". Without BLACK.TGA
(or with a folder of that name) it copies nothing: it stops before the
first frame with "File not found" (exit code 53).

With --hold, as for a sequence rendered on twos, each missing frame of the
range gets a copy of the nearest existing frame below it (in the range or
before it; BLACK.TGA where there is none), through the same COPY lines:
COPY ABCD0006.TGA ABCD0007.TGA. A frame that exists, padded or unpadded
and in any case, gets no COPY and no question, whatever COPYCMD says.

Installed as dummyseq, since "dummy" is too common a word for a command.

Examples, with the answers as arguments and from a pipe:
  dummyseq ABCD 1 10
  printf 'ABCD\n1\n10\n' | dummyseq
  dummyseq --hold ABCD 1 240
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument dummy_questions[] = {
    {"PREFIX", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    Dummy tool;
    const seq::ToolOption options[] = {{
        .name = "--hold",
        .help = "  --hold         fills each gap with a copy of the frame before it\n",
        .take = [&tool] { tool.hold(); },
        .run_instead = {},
    }};
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, dummy_help, seq::ToolKind::copy_commands, dummy_questions, options}, tool);
}
