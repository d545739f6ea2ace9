// targplus's log: one line on standard error per event, each written with
// a single call so that lines of different threads never interleave.
#pragma once

#include <string_view>

namespace seq {

void log_line(std::string_view text);

}  // namespace seq
