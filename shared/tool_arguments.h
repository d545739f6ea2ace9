// What the nine tools take from their command line: options first, then
// the answers to their questions, in the order the questions come.
//
//   tool [OPTION]... [ANSWER]...
//
// The shared options are --help and --version (each alone) and -n /
// --dry-run; a tool may add its own (ToolOption below). The first
// argument that is not an option, and every one after it, is an answer, so
// a later answer may well begin with "-" (a shift of -5); "--" ends the
// options, so that even the first answer may. In option position any
// other argument that begins with "-" is an unknown option, refused, so
// that a mistyped option never becomes a prefix.
//
// Every answer is checked here as the console would check the typed line,
// before anything is shown: one that would get "Redo from start" (or could
// not be typed at all: a control byte, more than an answer line holds)
// ends the tool with one line on standard error and exit code 2. More
// answers than questions is the same usage error; fewer leave the rest to
// be asked.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/options/program_options.h"

namespace seq {

// How a question reads its answer line.
enum class AnswerKind { text, number };

// One question as the command line sees it: its name in the usage line
// (PREFIX, FIRST) and how its answer is checked.
struct QuestionArgument {
    std::string_view name;
    AnswerKind kind;
};

// An option one tool adds to the shared ones. The seam for a tool's own
// switches: main() lists them in its ToolProgram, the parser recognises
// them in option position, and --help lists their help lines after the
// shared options.
//
// - `take` is called once when the option is given, before the dialog:
//   the tool switches itself (--hold).
// - When `run_instead` is set, the option is a run of its own: it must be
//   the last option, every argument after it is given to it as it stands
//   (no answers, nothing checked), the dialog never runs, and what it
//   returns is the exit code (--scan FOLDER).
struct ToolOption {
    std::string_view name;  // "--hold"
    std::string_view help;  // its lines in --help, each "  --hold  ...\n"
    std::function<void()> take;
    std::function<int(std::span<const std::string_view> arguments)> run_instead;
};

// What a run takes from its command line.
struct ToolArguments {
    bool dry_run = false;
    std::vector<std::string> answers;  // checked, at most one per question
};

// The arguments to run with, or the exit code to end with at once (a
// usage error, --help, --version, an option's own run). `program` is what
// --help and --version print and names the tool in every message.
using ArgumentsOrExit = std::variant<ToolArguments, int>;
ArgumentsOrExit take_tool_arguments(int argc, char** argv, const ProgramInfo& program,
                                    std::span<const QuestionArgument> questions,
                                    std::span<const ToolOption> options = {});

// The usage line's text after the name: "[OPTION]... [PREFIX FIRST LAST]".
std::string tool_usage_text(std::span<const QuestionArgument> questions);

// Why an argument can be no answer to a question of this kind; empty when
// it is acceptable as the typed line would be.
std::string why_no_answer(std::string_view argument, AnswerKind kind);

}  // namespace seq
