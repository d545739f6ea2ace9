// The lines a tool leaves on standard error at its end, once the terminal
// is back as it was: the report line of an error stop says what failed but
// not on which file, and a log or a script has only the exit code, so an
// error stop names the tool, the file (or the command line) of the failing
// step and the cause, and output that could not be written says so.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfs/dos_error.h"

namespace seq {

// "wipeseq: ABCD0005.TGA: File not found", with its line end. The subject
// is written as given, a control byte as \xNN, so that a typed name can
// neither end the line nor steer the terminal; an empty subject is left out.
std::string stop_report_line(std::string_view program, std::string_view subject, DosError error);

// "listseq: standard output could not be written: No space left on device"
std::string lost_output_line(std::string_view program, std::string_view reason);

// Writes the text to standard error, as it stands.
void write_to_standard_error(std::string_view text);

}  // namespace seq
