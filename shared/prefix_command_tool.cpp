#include "shared/prefix_command_tool.h"

namespace seq {

FrameRange PrefixCommandTool::dialog(Console& console) {
    answers_ = ask_two_prefixes_and_range(console, texts_.questions);
    console.show_line("");
    return answers_.range;
}

// One zero pad and number text serve both names, so source and target
// always carry the same digits.
FrameStep PrefixCommandTool::frame(Console&, Number n) {
    return file_command(texts_.command_word, frame_name(answers_.old_prefix, n),
                        frame_name(answers_.new_prefix, n));
}

// The numbers are the ones typed, never where the loop stopped.
StepResult PrefixCommandTool::summary(Console& console) {
    console.show_line("");
    console.show_line("");
    console.show_items({"              FILE SEQUENCE ", answers_.old_prefix, texts_.done_text,
                        answers_.new_prefix});
    console.show_items({"              FRAMES ", answers_.range.first, "TO ", answers_.range.last});
    return DosError::none;
}

}  // namespace seq
