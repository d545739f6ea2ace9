// targplus's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/board/board_screen.h"

namespace seq {

struct TargplusOptions {
    BoardMode mode;
    bool http = false;
    std::string http_host = "127.0.0.1";
    int http_port = 0;
    std::string snapshot;          // empty: no snapshots
    int idle_timeout_ms = 10'000;
    bool help = false;
};

// The options, or the error text for a command line that makes no sense.
std::optional<std::string> parse_targplus_options(const std::vector<std::string>& args,
                                                  TargplusOptions& options);

extern const char* const targplus_help;

}  // namespace seq
