#include "platform/board/server/log_line.h"

#include <unistd.h>

#include <string>

#include "platform/sys/files.h"

namespace seq {

void log_line(std::string_view text) {
    std::string line = "targplus: ";
    line += text;
    line += '\n';
    // A log line that cannot be written is lost; there is nowhere to say so.
    (void)sys::write_all(STDERR_FILENO, line);
}

}  // namespace seq
