// The report line of an error stop, as the tests look for it:
//
//   MESSAGE in line No line number in module MODULE   at address 001F:0003
//
// the module name padded to eight characters, the address four and four
// upper-case hex digits. The digits tell the failing step apart and are
// not the tests' to fix; their form is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seq::test {

// The report line of `message` in `module` up to and with "at address ".
std::string report_words(std::string_view message, std::string_view module);

// The report line with its address written as ####:####.
std::string masked_report_line(std::string_view message, std::string_view module);

// `text` (rows joined, say) with every report address in it written as
// ####:####, nothing else changed.
std::string mask_report_addresses(std::string text);

// Whether `line` is the whole report line of `message` in `module`, at any
// address.
bool is_report_line(std::string_view line, std::string_view message, std::string_view module);

// Whether one line of `output` (a piped run's) is that report line.
bool has_report_line(std::string_view output, std::string_view message, std::string_view module);

// The first line of `output` that is a report line of any message and
// module, address masked; "no report line" when there is none.
std::string report_line_of(std::string_view output);

}  // namespace seq::test
