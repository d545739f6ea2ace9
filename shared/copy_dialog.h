// What the tools that copy and rename frames through the command interpreter
// (DUPESEQ, NAMESEQ, BUMPSEQ, DUMMY) have in common beyond the tool shape:
// the "old prefix, new prefix, range" dialog and the file command handed
// over for a frame.
#pragma once

#include <string>
#include <string_view>

#include "shared/command_bridge.h"
#include "shared/console.h"
#include "platform/dosfs/dos_error.h"
#include "shared/sequence_tool.h"

namespace seq {

struct TwoPrefixQuestions {
    std::string_view old_prefix;
    std::string_view new_prefix;
    std::string_view first_frame;
    std::string_view last_frame;
};

struct TwoPrefixAnswers {
    std::string old_prefix;
    std::string new_prefix;
    FrameRange range;
};

// The old prefix, the new prefix, one blank line, the first frame and the
// last frame. The prefixes are taken as typed: nothing checks their length,
// their letters or that they differ.
inline TwoPrefixAnswers ask_two_prefixes_and_range(Console& console,
                                                   const TwoPrefixQuestions& questions) {
    TwoPrefixAnswers answers;
    answers.old_prefix = console.ask_text(questions.old_prefix);
    answers.new_prefix = console.ask_text(questions.new_prefix);
    console.show_line("");
    answers.range = ask_frame_range(console, questions.first_frame, questions.last_frame);
    return answers;
}

// command word with its blank ("COPY ", "REN ") + source + " " + target.
inline std::string file_command_line(std::string_view command_word, std::string_view source,
                                     std::string_view target) {
    std::string line;
    line.reserve(command_word.size() + source.size() + 1 + target.size());
    line += command_word;
    line += source;
    line += ' ';
    line += target;
    return line;
}

// The file command handed to the interpreter for a frame. Whether the copy
// or the rename worked is for the interpreter to say on the console; the
// tool shape counts a failed one for the run's closing line.
inline FrameStep file_command(std::string_view command_word, std::string_view source,
                              std::string_view target) {
    return FrameStep::command(file_command_line(command_word, source, target));
}

// Both prefixes must be able to stand in a command line as part of one
// name, and the new one names new frames.
inline StepResult check_two_prefixes(const TwoPrefixAnswers& answers) {
    if (StepResult checked = check_command_prefix(answers.old_prefix); failed(checked.error)) return checked;
    return {check_new_frame_prefix(answers.new_prefix), answers.new_prefix};
}

}  // namespace seq
