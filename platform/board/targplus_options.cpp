/*
 * Turns the command line of targplus into a TargplusOptions, or into one message saying what is
 * wrong with it. parse_targplus_options lets getopt_long split the words and passes each
 * recognised option to apply, which checks the value with one of the small parsers and stores it.
 * Parsing stops at the first error, and options stored before it remain, so the result is meant
 * for use only when no message comes back. getopt_long keeps its position in global variables, so
 * two threads must not parse at once.
 */
#include "platform/board/targplus_options.h"

#include <getopt.h>

#include <charconv>

#include "platform/options/program_options.h"

namespace seq {

// This text is fixed, not built from the code below. The ranges in it are repeated in apply, in
// parse_rate and in their messages, so a changed limit has to be changed in each place; the
// defaults it names are not set in this file either.
const char* const targplus_help = R"(Usage: targplus [OPTION]...
The display board and its driver: listens on the board device socket and
shows on its screen what the viewer draws there. One client at a time.

Options take their value as --width=640 or as --width 640.

  --width=N              board width in pixels, 1 to 4096 (default 512)
  --height=N             board height in pixels, 1 to 4096 (default 482)
  --bits=8|16|24|32      pixel size (default 16); an 8-bit board shows its
                         colour table (a grey ramp until a client loads one),
                         a 24-bit board reports 3 bytes and takes 4-byte pixels
  --http=[HOST:]PORT     serve the live monitor page at http://HOST:PORT/
                         (HOST 127.0.0.1 when left out; PORT 0 picks a free
                         one); also GET /status as JSON, /screen.png and
                         /flipbook (the last pictures shown, up to 256 MiB).
                         The address carries a random token (a request
                         without it gets 403): printed on a terminal, else
                         written to a file of this user's alone that the
                         log names (targplus-monitor-PORT). The monitor
                         answers only to loopback host names and, when HOST
                         is another address, to that address; a port that
                         is taken is refused
  --snapshot=FILE.png    after every client, write the screen to FILE.png
                         (replaced at once, never half written): before the
                         board answers the viewer's last call, so it is in
                         place once the viewer has ended; one that cannot
                         be written removes the older picture
  --fps=N                hold the board's clients to N frames a second
                         (0.1 to 1000; 0, the default: as fast as they
                         draw): each drawing session waits for its frame's
                         time, so any viewer or player shows a sequence at
                         its real speed
  --set-fps=N            tell the board already running at the socket to
                         hold its clients to N frames a second from now on
                         (0: no limit), then end; takes no other option

Deadlines, so that no client holds the board from the others (a client
that passes one is dropped with one log line):
  --idle-timeout=SECONDS    a client that sends nothing for that long while
                            the board waits on it (default 10)
  --message-timeout=SECONDS a client that does not send a whole message, or
                            take a whole reply, within that time (default 5)
  --session-timeout=SECONDS a client that draws nothing for that long since
                            its session began or its last row (default 30)
Clients that wait for their turn are told so at once and every second,
and so is a client held for its frame's time (--fps); the viewer gives up
on a board that shows no sign of life for 5 seconds ("TARGA driver not
available"). The time a client waits or is held counts against none of
these deadlines. Beyond 256 waiting clients, a new one is refused at once.

  -h, --help             show this text and end
  --version              show the version and end

Environment:
  TARGPLUS               the socket's path
  XDG_RUNTIME_DIR        without TARGPLUS, the socket is
                         $XDG_RUNTIME_DIR/TARGPLUS; without either it is
                         /tmp/TARGPLUS-<uid>/socket (its directory made 0700)
The socket is 0600. A path that exists is replaced only when it is a stale
socket.

SIGINT or SIGTERM ends targplus and removes its socket.

Exit status: 0 after a stop signal (or once --set-fps was taken), 1 when
the board cannot start (its socket or its monitor) or --set-fps finds no
board of this user, 2 for a command line it does not take.
)";

namespace {

// Takes the text only as a whole: from_chars stops at the first character that does not fit, so
// 12x leaves end short of the end of the text and is refused. Empty text, a leading space, a plus
// sign and a number too large for an int are refused too. On failure value keeps what it had,
// which lets callers pass a field of the options directly.
bool parse_int(const std::string& text, int low, int high, int& value) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// Whole or decimal seconds, from `low` to `high`, kept to milliseconds.
bool parse_seconds(const std::string& text, double low, double high, int& milliseconds) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Written as !(seconds >= low) because from_chars also reads nan, for which every such
    // comparison is false; seconds < low would let it through. An infinity fails against high.
    if (error != std::errc{} || end != text.data() + text.size() || !(seconds >= low) || seconds > high)
        return false;
    // Adding a half rounds to the nearest millisecond: 2.0007 seconds become 2000.7, then 2001.2,
    // cut to 2001. The highest limit in use, 3600 seconds, gives 3,600,000, which fits an int
    // easily.
    milliseconds = static_cast<int>(seconds * 1000 + 0.5);
    return true;
}

// Frames a second: 0 (no limit) or 0.1 to 1000.
bool parse_rate(const std::string& text, double& rate) {
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The gap between 0 and 0.1 is refused, so 0.05 is an error and is not rounded to no limit. A
    // nan fails every comparison here and is refused as well.
    if (error != std::errc{} || end != text.data() + text.size() || !(v == 0 || (v >= 0.1 && v <= 1000)))
        return false;
    rate = v;
    return true;
}

// Accepts PORT, HOST:PORT and [HOST]:PORT. The bracketed form is tried first, because an IPv6
// address has colons of its own.
std::optional<std::string> parse_http(const std::string& text, TargplusOptions& options) {
    // A bare port keeps the host already in the options: the default, or the one from an earlier
    // --http.
    std::string host = options.http_host;
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // The length is checked before the character after the bracket is read, so [::1] without a
        // port ends here.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return "--http wants [HOST]:PORT, not " + quoted(text);
        // For [::1]:8080 the closing bracket is at index 4: the host is the 3 characters from
        // index 1, ::1, and the port starts at index 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        // The split is at the last colon, so whatever precedes it, further colons included,
        // belongs to the host.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // An empty host, as in :8080, is refused rather than read as every address. It is tested
    // first, so the port is not stored in that case.
    if (host.empty() || !parse_int(port, 0, 65535, options.http_port))
        return "--http wants [HOST:]PORT with PORT 0 to 65535, not " + quoted(text);
    options.http = true;
    options.http_host = host;
    return std::nullopt;
}

// Numbering starts at 256, above every character value, so that no id can equal 'h', or the '?'
// and ':' that getopt_long returns for errors.
enum OptionId {
    width = 256, height, bits, http, snapshot, idle_timeout, message_timeout, session_timeout, fps, set_fps,
    version
};

// With a null flag pointer getopt_long returns the last field of the entry, the id that apply
// switches on. --help returns 'h', the same as the short -h, so one case serves both. The entry of
// zeros ends the table and must stay last. A new option needs an id, a row here and a case in
// apply.
const option long_options[] = {
    {"width", required_argument, nullptr, width},
    {"height", required_argument, nullptr, height},
    {"bits", required_argument, nullptr, bits},
    {"http", required_argument, nullptr, http},
    {"snapshot", required_argument, nullptr, snapshot},
    {"idle-timeout", required_argument, nullptr, idle_timeout},
    {"message-timeout", required_argument, nullptr, message_timeout},
    {"session-timeout", required_argument, nullptr, session_timeout},
    {"fps", required_argument, nullptr, fps},
    {"set-fps", required_argument, nullptr, set_fps},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version},
    {nullptr, 0, nullptr, 0},
};

// Stores one option, or returns the message that refuses it. An option given twice simply
// overwrites its earlier value, so the last one counts.
std::optional<std::string> apply(int id, const std::string& value, TargplusOptions& options) {
    switch (id) {
    case 'h': options.help = true; return std::nullopt;
    case version: options.version = true; return std::nullopt;
    case width:
        if (!parse_int(value, 1, max_board_side, options.mode.width)) return "--width wants 1 to 4096, not " + quoted(value);
        return std::nullopt;
    case height:
        if (!parse_int(value, 1, max_board_side, options.mode.height)) return "--height wants 1 to 4096, not " + quoted(value);
        return std::nullopt;
    case bits: {
        int b = 0;
        // Between 8 and 32 the multiples of 8 are exactly the four sizes: 12 leaves 4 and is
        // refused. The number goes into a local first, since parse_int alone would accept 12 and
        // store it.
        if (!parse_int(value, 8, 32, b) || b % 8 != 0) return "--bits wants 8, 16, 24 or 32, not " + quoted(value);
        options.mode.bits = b;
        return std::nullopt;
    }
    case http: return parse_http(value, options);
    case snapshot:
        // An empty name has to be refused here, because an empty snapshot option is what run takes
        // to mean that no snapshot is wanted.
        if (value.empty()) return "--snapshot wants a file name";
        options.snapshot = value;
        return std::nullopt;
    case idle_timeout:
        if (!parse_seconds(value, 0.1, 3600, options.idle_timeout_ms))
            return "--idle-timeout wants 0.1 to 3600 seconds, not " + quoted(value);
        return std::nullopt;
    case message_timeout:
        if (!parse_seconds(value, 0.1, 3600, options.message_timeout_ms))
            return "--message-timeout wants 0.1 to 3600 seconds, not " + quoted(value);
        return std::nullopt;
    case session_timeout:
        if (!parse_seconds(value, 0.1, 3600, options.session_timeout_ms))
            return "--session-timeout wants 0.1 to 3600 seconds, not " + quoted(value);
        return std::nullopt;
    case fps:
    // Both options take the same rates but are stored differently. set_fps is an optional, so
    // --set-fps=0, which lifts the limit, stays distinct from the option not being given.
    case set_fps: {
        double rate = 0;
        if (!parse_rate(value, rate))
            return std::string(id == fps ? "--fps" : "--set-fps") + " wants 0 or 0.1 to 1000 frames a second, not " + quoted(value);
        if (id == fps) options.fps = rate;
        else options.set_fps = rate;
        return std::nullopt;
    }
    }
    // Every id in long_options has a case above, so this is reached only when a row is added there
    // without one.
    return std::string("unknown option");
}

}  // namespace

// Expects the arguments without the program's name. Returns nothing when all of them were taken,
// else the message for the first that was not.
std::optional<std::string> parse_targplus_options(const std::vector<std::string>& args,
                                                  TargplusOptions& options) {
    // getopt_long wants a writable argv of its own; the strings stay ours.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    // getopt_long starts at the second word and takes the first for the program's name, so one has
    // to be put in front.
    words.push_back("targplus");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not grow or change from here
    // on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // '+': stop at the first argument that is no option, so that it is
    // refused rather than moved aside; ':': a missing value is told apart.
    optind = 0;  // a fresh scan, also when parsed before
    // Keeps getopt_long from printing messages of its own; the caller gets the text instead.
    opterr = 0;
    // Counts options as they occur, not distinct ones, so --set-fps given twice is also refused at
    // the end.
    int taken = 0;
    for (;;) {
        const int id = getopt_long(argc, argv.data(), "+:h", long_options, nullptr);
        // Comes at the end of the words, at the first one that is no option, or after a bare --.
        // What is left over is checked after the loop.
        if (id == -1) break;
        // optind has moved past the word in question.
        const std::string word = words[static_cast<std::size_t>(std::min(optind, argc) - 1)];
        if (id == '?') {
            // For a long option that takes no value, optopt holds its id: --help=1 arrives here
            // with 'h'.
            if (optopt != 0 && word.rfind("--", 0) == 0) return "option takes no value " + quoted(word);
            // For an unknown short option optopt holds its letter, so -x is reported as -x.
            if (optopt != 0) return "unknown option " + quoted("-" + std::string(1, static_cast<char>(optopt)));
            // With optopt 0 the long name matched nothing, or was a shortened form that fits
            // several options, such as --h. Only the part before the equals sign is shown: --foo=3
            // is reported as --foo.
            return "unknown option " + quoted(word.substr(0, word.find('=')));
        }
        // This separate result comes from the ':' in the option string; without it a missing value
        // would arrive as '?' like an unknown option.
        if (id == ':') return "option wants a value " + quoted(word);
        // optarg is null for options without a value, and a std::string must not be made from a
        // null pointer.
        if (auto error = apply(id, optarg != nullptr ? optarg : "", options)) return error;
        ++taken;
    }
    // optind now stands at the first word that was not taken as an option, if there is one; for
    // foo --width=3 that is foo, and --width is never looked at.
    if (optind < argc) return "unexpected argument " + quoted(words[static_cast<std::size_t>(optind)]);
    // --set-fps only talks to a running board: a board option beside it
    // would be silently ignored.
    if (options.set_fps && taken != 1) return std::string("--set-fps takes no other option");
    return std::nullopt;
}

}  // namespace seq
