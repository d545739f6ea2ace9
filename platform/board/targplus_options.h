// targplus's command line, in GNU forms: `--width=640` or `--width 640`.
// An option it does not know, a value it cannot take or an argument that
// is no option is refused with one line of text (the caller exits 2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/board/server/board_screen.h"

namespace seq {

struct TargplusOptions {
    BoardMode mode;
    bool http = false;
    std::string http_host = "127.0.0.1";
    int http_port = 0;
    std::string snapshot;          // empty: no snapshots
    int idle_timeout_ms = 10'000;
    int message_timeout_ms = 5'000;
    int session_timeout_ms = 30'000;
    double fps = 0;                // 0: no frame rate limit
    std::optional<double> set_fps; // --set-fps: tell the running board, then end
    bool help = false;
    bool version = false;
};

// The options, or the error text for a command line that makes no sense,
// the word in question quoted. `args` are the arguments after the program
// name.
std::optional<std::string> parse_targplus_options(const std::vector<std::string>& args,
                                                  TargplusOptions& options);

extern const char* const targplus_help;

}  // namespace seq
