// Every number of the tools is a single-precision binary floating-point
// value: answers, frame numbers, loop arithmetic, shift. None is an integer.
#pragma once

#include <string>
#include <string_view>

namespace seq {

using Number = float;

// The number format: sign place ("-" or one blank) followed by at most seven
// significant digits, exponent form (E+07, E-08) beyond that; no trailing
// blank. 0.5 gives " .5", 10000000 gives " 1E+07".
std::string number_text(Number x);

// The text without its leading blanks (code 32 only).
std::string_view trim_left(std::string_view text);

}  // namespace seq
