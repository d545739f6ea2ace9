// The options every program takes from a Linux shell, checked in main()
// before the program does anything else:
//
//   --help     what the program does and how to use it, on standard output
//   --version  as GNU programs give it: "<installed name> <project version>",
//              then the copyright line and the licence line
//
// Both end the program with exit code 0 (1 when standard output cannot be
// written). An argument a program does not take is refused with one line
// on standard error and exit code 2, never ignored: a script that passes
// one learns at once that it is not understood.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace seq {

inline constexpr int usage_exit_code = 2;

struct ProgramInfo {
    std::string_view name;   // as installed: "listseq", "dummyseq"
    std::string_view usage;  // what follows the name in the usage line
    std::string_view help;   // the program's own part of the --help text
    std::span<const std::string_view> help_tail = {};  // shared parts printed after it
};

// The reply to --help or --version, printed, and the exit code; nothing
// for any other argument.
std::optional<int> answer_standard_option(std::string_view argument, const ProgramInfo& program);

// An argument as it may stand inside a message line: control bytes are
// written as \xNN, so that it can neither end the line nor steer the
// terminal.
std::string printable_argument(std::string_view argument);

// Prints the one-line refusal of an argument; returns usage_exit_code.
int refuse_argument(std::string_view argument, const ProgramInfo& program);

// Prints "NAME: MESSAGE (see 'NAME --help')" on standard error and returns
// usage_exit_code: the refusal of a program with options of its own, whose
// message shows the argument in question through quoted().
int refuse_usage(std::string_view message, const ProgramInfo& program);

// An argument as shown inside a message line: in single quotes, its
// control bytes written as \xNN, so that it can neither end the line nor
// steer the terminal.
std::string quoted(std::string_view argument);

// Writes `text` to standard output as the whole answer to --help (for a
// program that keeps its help in one text): 0, or 1 with one line on
// standard error when it could not be written.
int print_help_text(std::string_view text, const ProgramInfo& program);

// The --version text, for a program that answers the option itself.
int print_version(const ProgramInfo& program);

// For a program that takes no argument beyond --help and --version: nothing
// when it is to run, otherwise the exit code to end with at once.
std::optional<int> take_only_standard_options(int argc, char** argv, const ProgramInfo& program);

}  // namespace seq
