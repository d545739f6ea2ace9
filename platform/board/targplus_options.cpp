#include "platform/board/targplus_options.h"

#include <charconv>

namespace seq {

const char* const targplus_help = R"(Usage: targplus [OPTION]...
The display board and its driver: listens on the board device socket and
shows on its screen what the viewer draws there. One client at a time.

The socket is $TARGPLUS when set, else $XDG_RUNTIME_DIR/TARGPLUS, else
/tmp/TARGPLUS-<uid>/socket (its directory made 0700). The socket is 0600.
A path that exists is replaced only when it is a stale socket.

  --width N              board width in pixels, 1 to 4096 (default 512)
  --height N             board height in pixels, 1 to 4096 (default 482)
  --bits 8|16|24|32      pixel size (default 16); an 8-bit board shows its
                         colour table (a grey ramp until a client loads one),
                         a 24-bit board reports 3 bytes and takes 4-byte pixels
  --http [HOST:]PORT     serve the live monitor page at http://HOST:PORT/
                         (HOST 127.0.0.1 when left out; PORT 0 picks a free
                         one, shown in the log); also GET /status as JSON.
                         The monitor answers only to loopback host names
                         and, when HOST is another address, to that address
  --snapshot FILE.png    after every client, write the screen to FILE.png
                         (replaced at once, never half written)
  --idle-timeout SECONDS drop a client that sends nothing for that long
                         (default 10)
  --help                 show this text and end

SIGINT or SIGTERM ends targplus and removes its socket.
)";

namespace {

bool parse_int(const std::string& text, int low, int high, int& value) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

std::optional<std::string> parse_http(const std::string& text, TargplusOptions& options) {
    std::string host = options.http_host;
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return "--http wants [HOST]:PORT, not " + text;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || !parse_int(port, 0, 65535, options.http_port))
        return "--http wants [HOST:]PORT with PORT 0 to 65535, not " + text;
    options.http = true;
    options.http_host = host;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_targplus_options(const std::vector<std::string>& args,
                                                  TargplusOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name != "--width" && name != "--height" && name != "--bits" && name != "--http" &&
            name != "--snapshot" && name != "--idle-timeout")
            return "unknown option " + name;
        if (i + 1 >= args.size()) return name + " wants a value";
        const std::string& value = args[++i];
        if (name == "--width") {
            if (!parse_int(value, 1, max_board_side, options.mode.width)) return "--width wants 1 to 4096";
        } else if (name == "--height") {
            if (!parse_int(value, 1, max_board_side, options.mode.height)) return "--height wants 1 to 4096";
        } else if (name == "--bits") {
            int bits = 0;
            if (!parse_int(value, 8, 32, bits) || bits % 8 != 0) return "--bits wants 8, 16, 24 or 32";
            options.mode.bits = bits;
        } else if (name == "--http") {
            if (auto error = parse_http(value, options)) return error;
        } else if (name == "--snapshot") {
            if (value.empty()) return "--snapshot wants a file name";
            options.snapshot = value;
        } else {
            // Whole or decimal seconds, kept to milliseconds.
            double seconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0.1) ||
                seconds > 3600)
                return "--idle-timeout wants 0.1 to 3600 seconds";
            options.idle_timeout_ms = static_cast<int>(seconds * 1000 + 0.5);
        }
    }
    return std::nullopt;
}

}  // namespace seq
