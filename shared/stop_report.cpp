/*
 * Builds each closing line as a string ended by one line feed, and flushes standard error after
 * writing so that the text is out before the tool ends.
 */
#include "shared/stop_report.h"

#include "platform/options/program_options.h"
#include "shared/errors.h"

namespace seq {

std::string stop_report_line(std::string_view program, std::string_view subject, DosError error) {
    std::string line(program);
    line += ": ";
    if (!subject.empty()) {
        // Only the subject needs printable_argument, as it can hold typed bytes; the line feed
        // added below must stay the only one.
        line += printable_argument(subject);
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
