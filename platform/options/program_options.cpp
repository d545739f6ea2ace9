#include "platform/options/program_options.h"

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

// The lines after the version line, as GNU programs give them: who holds
// the copyright, and under which licence the program may be used.
constexpr std::string_view copyright_and_licence =
    "Copyright (c) 2026 The Frame Sequence Tools authors\n"
    "License MIT: free software, free to change and share; there is NO WARRANTY.\n";

}  // namespace

// An argument is shown inside a message line: control bytes are written
// as \xNN, so that it can neither end the line nor steer the terminal.
std::string printable_argument(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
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

std::string quoted(std::string_view argument) {
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of
    // "'" + std::string.
    std::string text(1, '\'');
    text += printable_argument(argument);
    text += '\'';
    return text;
}

int print_version(const ProgramInfo& program) {
    const bool written = write_out(program.name) && write_out(" ") && write_out(SEQ_VERSION) && write_out("\n") &&
                         write_out(copyright_and_licence);
    return finish_output(program, written);
}

int print_help_text(std::string_view text, const ProgramInfo& program) {
    return finish_output(program, write_out(text));
}

std::optional<int> answer_standard_option(std::string_view argument, const ProgramInfo& program) {
    if (argument == "--version") return print_version(program);
    if (argument == "--help") {
        bool written = write_out("Usage: ") && write_out(program.name);
        if (!program.usage.empty()) written = written && write_out(" ") && write_out(program.usage);
        written = written && write_out("\n") && write_out(program.help);
        for (std::string_view part : program.help_tail) written = written && write_out(part);
        return finish_output(program, written);
    }
    return std::nullopt;
}

int refuse_usage(std::string_view message, const ProgramInfo& program) {
    const std::string name(program.name);
    std::fprintf(stderr, "%s: %.*s (see '%s --help')\n", name.c_str(), static_cast<int>(message.size()),
                 message.data(), name.c_str());
    return usage_exit_code;
}

int refuse_argument(std::string_view argument, const ProgramInfo& program) {
    const char* what = !argument.empty() && argument.front() == '-' ? "unknown option " : "unexpected argument ";
    return refuse_usage(what + quoted(argument), program);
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

}  // namespace seq
