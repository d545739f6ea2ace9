/*
 * Renames one frame at a time between its padded and unpadded name, the direction coming from the
 * texts. The dialog stores the prefix and range that the frame steps and the summary read later,
 * so it has to run first.
 */
#include "shared/zero_pad_tool.h"

#include "shared/frame_files.h"

namespace seq {

FrameRange ZeroPadTool::dialog(Console& console) {
    prefix_ = console.ask_text(texts_.prefix_prompt);
    console.show_line("");
    range_ = ask_frame_range(console, texts_.first_prompt, texts_.last_prompt);
    console.show_line("");
    // Limited before the range is stored and returned, so the run and the summary work with the
    // same last frame.
    range_.last = limit_last_frame(range_.last);
    console.show_line("");
    return range_;
}

FrameStep ZeroPadTool::frame(Console&, Number n) {
    const std::string padded = frame_name(prefix_, n);
    const std::string unpadded = unpadded_frame_name(prefix_, n);
    const bool removing = texts_.direction == ZeroPadding::remove;
    const std::string& old_name = removing ? padded : unpadded;
    const std::string& new_name = removing ? unpadded : padded;
    // The same folder_ is passed for each frame, so it lasts from one rename to the next.
    return {rename_frame(old_name, new_name, &folder_), old_name + " -> " + new_name};
}

FramePlan ZeroPadTool::plan_frame(Console&, Number n) {
    const std::string padded = frame_name(prefix_, n);
    const std::string unpadded = unpadded_frame_name(prefix_, n);
    // Must choose old and new name as frame() does, or a dry run would announce the opposite
    // rename.
    return texts_.direction == ZeroPadding::remove ? FramePlan::rename(padded, unpadded)
                                                   : FramePlan::rename(unpadded, padded);
}

// The last frame shown is the one after the limit.
StepResult ZeroPadTool::summary(Console& console) {
    console.show_line("");
    console.show_items({texts_.summary_text, prefix_});
    console.show_items({texts_.frames_text, range_.first, " TO ", range_.last, texts_.completed_text});
    return DosError::none;
}

}  // namespace seq
