// The command line of picload: file [x y].
#pragma once

#include <cstdint>
#include <string_view>

namespace seq {

struct PicloadArguments {
    std::string_view file_name;
    bool use_position = false;  // both x and y given
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// argv[1] is the file; x and y are argv[2] and argv[3], used only when both
// are present. Needs argc >= 2.
PicloadArguments parse_picload_arguments(int argc, const char* const* argv);

// A decimal number as the viewer reads it: leading blanks and tabs skipped,
// an optional "+" or "-", then digits up to the first other character; no
// digits give 0. The value is kept in 16 bits, wrapping as a 16-bit integer
// would.
std::int16_t parse_coordinate(std::string_view text);

}  // namespace seq
