// What the nine tools' --help texts share.
#pragma once

#include <span>
#include <string_view>

#include "shared/tool_arguments.h"

namespace seq {

// The part of --help that the nine frame-sequence tools share, after each
// tool's own text (what it does, its questions in order): the answer rules,
// answers from a pipe, the environment and the exit codes, which depend on
// how the tool does its file work.
enum class ToolKind {
    own_file_work,    // creates, renames or erases files itself
    copy_commands,    // hands COPY lines to the command interpreter
    rename_commands,  // hands REN lines to it
    viewer_commands,  // has it start the viewer for each frame
};
std::span<const std::string_view> tool_help_tail(ToolKind kind);

class SequenceTool;

// What a tool's main() gives beside the tool itself.
struct ToolProgram {
    std::string_view installed_name;  // "listseq", "dummyseq"
    std::string_view help;            // the tool's own part of --help
    ToolKind kind;
    // Its questions in the order the dialog asks them: the answers its
    // command line takes.
    std::span<const QuestionArgument> questions;
    // Its own options beside the shared ones (see ToolOption).
    std::span<const ToolOption> options = {};
};

// A tool's whole main(): the command line taken (--help, --version, a
// usage error or an option's own run end it at once), then the tool run on
// the process's console with the answers given there.
int run_tool_program(int argc, char** argv, const ToolProgram& program, SequenceTool& tool);

}  // namespace seq
