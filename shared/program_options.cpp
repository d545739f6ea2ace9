#include "shared/program_options.h"

#include <cstdio>
#include <string>

#ifndef SEQ_VERSION
#error "SEQ_VERSION comes from the project version in CMake"
#endif

namespace seq {

namespace {

bool write_out(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// Standard output may be a closed pipe or a full disk: such a failure is
// no success, so it shows in the exit code.
int finish_output(const ProgramInfo& program, bool written) {
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%.*s: cannot write to standard output\n", static_cast<int>(program.name.size()),
                 program.name.data());
    return 1;
}

// An argument is shown inside a message line: control bytes are written
// as \xNN, so that it can neither end the line nor steer the terminal.
std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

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

constexpr std::string_view no_environment = R"(
Environment:
  None is read.
)";

constexpr std::string_view interpreter_environment = R"(
Environment:
  COMSPEC   the command interpreter each frame's command line is handed to;
            when unset, seqcmd in the folder of this program.
)";

constexpr std::string_view copy_environment = R"(  COPYCMD   /Y lets seqcmd's COPY replace an existing frame without asking
            (never a read-only one). Without it COPY asks on a terminal
            and keeps the existing frame otherwise.
)";

constexpr std::string_view board_environment = R"(  TARGPLUS  the display board's socket, as picload finds it; when unset,
            $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket.
            The board (targplus) must be running before the first frame.
  XDG_RUNTIME_DIR  see TARGPLUS.
)";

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
       file name, 75 Path/File access error, 76 Path not found, ...)
  130  stopped by Ctrl+C (Ctrl+Break), at a question or between frames

See frame-names(7) for how frame names are made and which names the tools
accept.
)";

constexpr std::string_view own_file_parts[] = {answer_rules, no_environment, exit_codes_head,
                                               exit_codes_tail};
constexpr std::string_view rename_parts[] = {answer_rules, interpreter_environment, exit_codes_head,
                                             failed_commands_exit_code, exit_codes_tail};
constexpr std::string_view copy_parts[] = {answer_rules, interpreter_environment, copy_environment,
                                           exit_codes_head, failed_commands_exit_code, exit_codes_tail};
constexpr std::string_view viewer_parts[] = {answer_rules, interpreter_environment, board_environment,
                                             exit_codes_head, failed_commands_exit_code, exit_codes_tail};

}  // namespace

std::optional<int> answer_standard_option(std::string_view argument, const ProgramInfo& program) {
    if (argument == "--version") {
        const bool written = write_out(program.name) && write_out(" ") && write_out(SEQ_VERSION) &&
                             write_out("\n");
        return finish_output(program, written);
    }
    if (argument == "--help") {
        bool written = write_out("Usage: ") && write_out(program.name);
        if (!program.usage.empty()) written = written && write_out(" ") && write_out(program.usage);
        written = written && write_out("\n") && write_out(program.help);
        for (std::string_view part : program.help_tail) written = written && write_out(part);
        return finish_output(program, written);
    }
    return std::nullopt;
}

int refuse_argument(std::string_view argument, const ProgramInfo& program) {
    const std::string name(program.name);
    const char* what = !argument.empty() && argument.front() == '-' ? "unknown option" : "unexpected argument";
    std::fprintf(stderr, "%s: %s '%s' (see '%s --help')\n", name.c_str(), what, printable(argument).c_str(),
                 name.c_str());
    return usage_exit_code;
}

std::optional<int> take_only_standard_options(int argc, char** argv, const ProgramInfo& program) {
    if (argc < 2) return std::nullopt;
    // Every argument must be one of the two; the first then answers.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "--help" && argument != "--version") return refuse_argument(argument, program);
    }
    return answer_standard_option(argv[1], program);
}

std::span<const std::string_view> tool_help_tail(ToolKind kind) {
    switch (kind) {
    case ToolKind::own_file_work: return own_file_parts;
    case ToolKind::rename_commands: return rename_parts;
    case ToolKind::copy_commands: return copy_parts;
    case ToolKind::viewer_commands: return viewer_parts;
    }
    return own_file_parts;
}

}  // namespace seq
