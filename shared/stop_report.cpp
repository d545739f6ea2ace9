#include "shared/stop_report.h"

#include <cstdio>

#include "shared/errors.h"

namespace seq {

namespace {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string stop_report_line(std::string_view program, std::string_view subject, DosError error) {
    std::string line(program);
    line += ": ";
    if (!subject.empty()) {
        line += printable(subject);
        line += ": ";
    }
    line += error_message(error);
    line += '\n';
    return line;
}

std::string lost_output_line(std::string_view program, std::string_view reason) {
    std::string line(program);
    line += ": standard output could not be written";
    if (!reason.empty()) {
        line += ": ";
        line += reason;
    }
    line += '\n';
    return line;
}

void write_to_standard_error(std::string_view text) {
    // Standard error is the last word there is: a failure has nowhere to go.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

}  // namespace seq
