#include "platform/board/log_line.h"

#include <unistd.h>

#include <string>

namespace seq {

void log_line(std::string_view text) {
    std::string line = "targplus: ";
    line += text;
    line += '\n';
    // A log line that cannot be written is lost; there is nowhere to say so.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace seq
