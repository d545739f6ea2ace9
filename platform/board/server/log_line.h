// targplus's log: one line on standard error per event, each handed to
// the kernel whole in one write, so that lines of different threads never
// interleave (only a write cut short, which a pipe or file does not do to a
// line this short, goes on in a second one).
#pragma once

#include <string_view>

namespace seq {

void log_line(std::string_view text);

}  // namespace seq
