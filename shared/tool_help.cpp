/*
 * Puts together the --help text and runs a tool's whole main(). The text is kept as fragments that
 * are printed one behind the other, so each fragment's first and last line break decides whether
 * it opens a new section or carries on the list before it. The tool's kind selects which fragments
 * describe its environment and exit codes. The finished help goes to the argument parser, which
 * either yields an exit code or the arguments that run_tool then works with.
 */
#include "shared/tool_help.h"

#include <string>
#include <vector>

#include "platform/options/program_options.h"
#include "shared/sequence_tool.h"

namespace seq {

namespace {

// The line break right after the opening parenthesis is part of the text and gives the blank line
// before the heading. The text ends inside the option list, so that a tool's own option lines can
// follow directly.
constexpr std::string_view options_head = R"(
Options and arguments:
  The answers may be given as arguments, after the options, in the order
  of the questions: the run is then the run with those answers typed, its
  screens included, and a question left without an answer is asked. An
  argument that would get "Redo from start" ends the tool before its first
  screen with one line on standard error (exit code 2); so do more
  arguments than questions.
  -n, --dry-run  goes through the dialog and the frames changing nothing:
                 each frame shows one line of what would be done (COPY ...,
                 REN ..., rename ..., erase ..., PICLOAD ..., the list's
                 lines), marked where it would not go as asked; no command
                 runs and no board is asked. It stops where the run would
                 stop; otherwise the summary follows with one line counting
                 what would fail, and the exit code is 1 when anything would.
  --             ends the options: the next argument is an answer even when
                 it begins with "-" (a later one may begin with it anyway)
)";

// Starts on the same line as the parenthesis, because a line break here would put a gap into the
// option list it closes.
constexpr std::string_view options_tail = R"(  --help         this text
  --version      the program's name and version
)";

constexpr std::string_view answer_rules = R"(
Answers:
  A text answer is the line as typed, without its leading blanks; a comma
  makes it unacceptable unless the answer stands in double quotes.
  A number answer is a decimal number (7, -3, 2.5, 1E3); an empty line is 0.
  An answer that is not acceptable shows "Redo from start" and the question
  is asked again. Ctrl+C while an answer is typed stops the tool.

Answers from a pipe or a file:
  Give one answer per line, in the order of the questions. With standard
  input or output not a terminal, each answer is echoed as it is read, no
  control sequences are written, a form feed stands where the screen is
  cleared, and the closing key prompt is left out. Input that ends while a
  question waits stops the tool with "Input past end of file" (62) before
  anything is done.
)";

// Stands in place of interpreter_environment, never beside it, since both bring the "Environment:"
// heading.
constexpr std::string_view no_environment = R"(
Environment:
  None is read.
)";

constexpr std::string_view interpreter_environment = R"(
Environment:
  COMSPEC   the command interpreter each frame's command line is handed to;
            when unset, seqcmd in the folder of this program.
)";

// Has no heading of its own: it carries on the list that interpreter_environment opens and must
// come straight after it. The same holds for board_environment.
constexpr std::string_view copy_environment = R"(  COPYCMD   /Y lets seqcmd's COPY replace an existing frame without asking
            (never a read-only one). Without it COPY asks on a terminal
            and keeps the existing frame otherwise. At its question
            "Overwrite ... (Yes/No/All/Keep all)?", All (A) or Keep all (K)
            answers it for every later frame of the run: the tool adds /Y
            or /K to the COPY lines that follow.
)";

constexpr std::string_view board_environment = R"(  TARGPLUS  the display board's socket, as picload finds it; when unset,
            $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket.
            The board (targplus) must be running before the first frame.
  XDG_RUNTIME_DIR  see TARGPLUS.
)";

// Split from the tail so that the entry for code 1 can be put between 0 and 2 for the kinds that
// hand commands to the interpreter.
constexpr std::string_view exit_codes_head = R"(
Exit codes:
  0    a normal end
)";

constexpr std::string_view failed_commands_exit_code = R"(  1    one or more frame commands failed (a line after the summary says
       how many and names the first); an existing frame kept because
       replacing it was declined is no failure
)";

constexpr std::string_view exit_codes_tail = R"(  2    an option or argument the tool does not take
  N    an error stop: the error's number, as on the screen (53 File not
       found, 58 File already exists, 62 Input past end of file, 64 Bad
       file name, 75 Path/File access error, 76 Path not found, ...);
       at the end one line on standard error names the tool, the file or
       command line that failed and the cause:
       "wipeseq: ABCD0005.TGA: File not found"
  57   standard output could not be written (a full disk, a closed
       terminal), when no error stop's code applies: the run's file work
       was done as asked, and a line on standard error says so
  130  stopped by Ctrl+C (Ctrl+Break), at a question or between frames

See frame-names(7) for how frame names are made and which names the tools
accept.
)";

// The order in these arrays is the order in print. They have static storage, so the spans
// tool_help_tail returns stay valid for the whole run.
constexpr std::string_view own_file_parts[] = {answer_rules, no_environment, exit_codes_head,
                                               exit_codes_tail};
constexpr std::string_view rename_parts[] = {answer_rules, interpreter_environment, exit_codes_head,
                                             failed_commands_exit_code, exit_codes_tail};
constexpr std::string_view copy_parts[] = {answer_rules, interpreter_environment, copy_environment,
                                           exit_codes_head, failed_commands_exit_code, exit_codes_tail};
constexpr std::string_view viewer_parts[] = {answer_rules, interpreter_environment, board_environment,
                                             exit_codes_head, failed_commands_exit_code, exit_codes_tail};

}  // namespace

// Without a default case a compiler can warn when a new ToolKind is not handled; the return after
// the switch serves only a value outside the enumerators.
std::span<const std::string_view> tool_help_tail(ToolKind kind) {
    switch (kind) {
    case ToolKind::own_file_work: return own_file_parts;
    case ToolKind::rename_commands: return rename_parts;
    case ToolKind::copy_commands: return copy_parts;
    case ToolKind::viewer_commands: return viewer_parts;
    }
    return own_file_parts;
}

int run_tool_program(int argc, char** argv, const ToolProgram& program, SequenceTool& tool) {
    // The usage text and the list of parts are named locals, so they outlast info whether it
    // copies them or only refers to them.
    const std::string usage = tool_usage_text(program.questions);
    std::vector<std::string_view> help_tail = {options_head};
    for (const ToolOption& option : program.options) help_tail.push_back(option.help);
    help_tail.push_back(options_tail);
    // A viewer tool with one option of its own ends up with nine pieces: the head, its option's
    // help, the tail and the six viewer_parts.
    for (std::string_view part : tool_help_tail(program.kind)) help_tail.push_back(part);
    const ProgramInfo info = {program.installed_name, usage, program.help, help_tail};

    const ArgumentsOrExit taken = take_tool_arguments(argc, argv, info, program.questions, program.options);
    // get_if gives null when the variant holds ToolArguments, so the std::get below cannot throw.
    if (const int* code = std::get_if<int>(&taken)) return *code;
    return run_tool(tool, program.installed_name, std::get<ToolArguments>(taken));
}

}  // namespace seq
