// The shape every frame-sequence tool has: the dialog (clear the screen,
// title block, questions), the frame loop, the summary, then the program
// end; a failing step ends the tool with the error stop, Ctrl+Break with the
// break stop, both carried out here and nowhere else.
//
// A tool's own file holds only its texts, its questions, its per-frame step
// and its summary.
#pragma once

#include <string_view>
#include <vector>

#include "shared/console.h"
#include "platform/dosfs/dos_error.h"
#include "shared/frame_names.h"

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

class SequenceTool {
public:
    virtual ~SequenceTool() = default;

    virtual std::string_view module_name() const = 0;  // "LISTSEQ"
    virtual TitleBlock title() const = 0;

    // The questions (and blank lines) after the title block; the range the
    // frame loop runs over.
    virtual FrameRange dialog(Console& console) = 0;

    // Before the loop, after the dialog (LISTSEQ creates its list here).
    virtual DosError prepare(Console&) { return DosError::none; }

    // One pass of the frame loop. A failure ends the tool with the error
    // stop; the frames done before stay done.
    virtual DosError frame(Console& console, Number n) = 0;

    // Whether the frames of the range are handled last first (the same frame
    // numbers as the ascending loop, in reverse), decided after the dialog.
    virtual bool runs_backwards() const { return false; }

    // Whether the screen is cleared after each frame.
    virtual bool clears_after_frame() const { return true; }

    // After the loop the screen is cleared; then this (closing the tool's
    // files is part of it where it has any).
    virtual DosError summary(Console& console) = 0;

    // A stop closes the files the tool has open.
    virtual void close_files() {}
};

// Runs the tool on the process's console; the result is the exit code.
int run_tool(SequenceTool& tool);
// The same on a given console device (for tests).
int run_tool(SequenceTool& tool, ConsoleDevice& device);

}  // namespace seq
