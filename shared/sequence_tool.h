// The shape every frame-sequence tool has: the dialog (clear the screen,
// title block, questions), the frame loop, the summary, then the program
// end; a failing step ends the tool with the error stop, Ctrl+Break with the
// break stop, both carried out here and nowhere else.
//
// A tool's own file holds only its texts, its questions, its per-frame step
// and its summary. A step that goes through the command interpreter names
// its command line and the shape runs it: the shape takes a Ctrl+Break that
// ended the command as the break stop, and counts the commands that failed
// for one line after the summary (exit code 1), since each frame's screen
// clearing wipes the interpreter's own message.
//
// At the end, once the terminal is back as it was, an error stop names on
// standard error the file or the command line of the step that failed (the
// report line on the screen cannot), and output that could not be written
// is reported there and ends the run with 57.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfs/dos_error.h"
#include "shared/console.h"
#include "shared/frame_names.h"
#include "shared/frame_plan.h"
#include "shared/tool_arguments.h"

namespace seq {

struct TitleBlock {
    std::string_view title_line;        // blanks and the tool's name
    std::string_view description_line;
    int blank_lines = 0;                // after the maker block
};

// The five lines that name the maker, under every title.
extern const std::string_view maker_block[5];

struct FrameRange {
    Number first = 0;
    Number last = 0;
    Number step = 1;
};

// The first and the last frame, one number question each; the step is 1.
FrameRange ask_frame_range(Console& console, std::string_view first_prompt,
                           std::string_view last_prompt);

// What a step of the tool came to: the result of a file operation the tool
// did itself, with the file it worked on, or a command line for the
// interpreter, which the shape runs. An error stop names the subject (or
// the command line) on standard error at the tool's end.
struct StepResult {
    StepResult(DosError result) : error(result) {}
    StepResult(DosError result, std::string on) : error(result), subject(std::move(on)) {}
    static StepResult command(std::string line) {
        StepResult step(DosError::none);
        step.command_line = std::move(line);
        return step;
    }

    DosError error = DosError::none;
    std::string subject;
    std::optional<std::string> command_line;
};
// One pass of the frame loop.
using FrameStep = StepResult;

// A typed prefix that no command line could carry (check_command_name),
// named as typed.
StepResult check_command_prefix(std::string_view prefix);

class SequenceTool {
public:
    virtual ~SequenceTool() = default;

    virtual std::string_view module_name() const = 0;  // "LISTSEQ"
    virtual TitleBlock title() const = 0;

    // The questions (and blank lines) after the title block; the range the
    // frame loop runs over.
    virtual FrameRange dialog(Console& console) = 0;

    // Before the loop, after the dialog (LISTSEQ creates its list here; the
    // command tools refuse a prefix no command line could carry). A failure
    // stops the tool before any frame.
    virtual StepResult prepare(Console&) { return DosError::none; }

    // One pass of the frame loop. A failure ends the tool with the error
    // stop; the frames done before stay done.
    virtual FrameStep frame(Console& console, Number n) = 0;

    // After a frame's command has ended with this exit status: an error
    // that ends the run at once, where the status says that no later frame
    // can work either.
    virtual DosError after_command(int /*exit_status*/) const { return DosError::none; }

    // Whether the frames of the range are handled last first (the same frame
    // numbers as the ascending loop, in reverse), decided after prepare().
    virtual bool runs_backwards() const { return false; }

    // Whether the screen is cleared after each frame.
    virtual bool clears_after_frame() const { return true; }

    // After the loop the screen is cleared; then this (closing the tool's
    // files is part of it where it has any).
    virtual StepResult summary(Console& console) = 0;

    // A stop closes the files the tool has open.
    virtual void close_files() {}

    // For a dry run: what the pass for frame n would do, told and not done.
    // By default the command line that frame() names, for a tool whose
    // passes do nothing themselves; a tool that does its own file work in
    // frame() says here which work that is.
    virtual FramePlan plan_frame(Console& console, Number n);
    // What prepare() would make, for a tool whose prepare() makes something
    // (LISTSEQ's list); nothing where it only checks, and a dry run then
    // runs it as it is.
    virtual std::optional<FramePlan> prepare_plan() const { return std::nullopt; }
};

// Exit code of a run whose output could not be written, when no error
// stop's own code applies ("Device I/O error").
inline constexpr int lost_output_exit_code = error_number(DosError::device_io_error);

// Runs the tool on the process's console; the result is the exit code.
// After the terminal is back as it was, an error stop names its subject on
// standard error, and lost output is reported there, under the installed
// name of the program ("wipeseq"). Answers taken from the command line
// answer the first questions as if they had been typed.
int run_tool(SequenceTool& tool, std::string_view program_name, const ToolArguments& arguments = {});

}  // namespace seq
