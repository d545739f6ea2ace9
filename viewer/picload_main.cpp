// PICLOAD: shows one Targa file on the display board.
//
//   picload [file [x y]]
//
// x and y (the board column and row of the image's lower-left corner) count
// only when both are given; otherwise the position stored in the file is
// used, and arguments after y are ignored. Without any argument the board
// is connected and disconnected again. Prints nothing when all goes well.
//
// What it shows and its exit codes: picload_run.h.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/board/link/board_transport.h"
#include "platform/options/program_options.h"
#include "viewer/picload_run.h"

namespace {

void show_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

constexpr std::string_view picload_help = R"help(Shows one Targa image on the display board (targplus), at the position
stored in the file or with its lower-left corner at column X, row Y of the
board (row 0 is the bottom row; X and Y count only when both are given).
".tga" is added to a FILE without a dot, so that PICLOAD ABCD0007 shows
ABCD0007.tga; a name that does not exist as given is looked up ignoring
case. It reads uncompressed and run-length Targa files, colour-mapped,
true-colour or grey, of 8, 15, 16, 24 or 32 bits per pixel, and converts
them to the board's pixel size. Without FILE it connects to the board and
disconnects again. It prints nothing when all goes well.

The only options are --help and --version, each given alone as the one
argument; every other argument is a file name or a coordinate (a file
named --help is shown as ./--help).

The board must be running (start targplus first); picload finds it at
$TARGPLUS, else $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket,
and uses only a board run by the same user (or root).

Example:
  targplus --http 0 &     # the board, with its monitor page
  picload ABCD0007        # shows ABCD0007.TGA

Environment:
  TARGPLUS         the board's socket
  XDG_RUNTIME_DIR  the folder of the board's socket when TARGPLUS is unset

Exit codes:
  0    the image was shown (or, without FILE, the board answered)
  1    "Error Reading File": the file is missing, unreadable, not a
       Targa image the viewer takes, or it ends before its picture does
       (what it holds is shown, zeros for the rest); one line on standard
       error names the file and the cause
  255  "TARGA driver not available": no board, a board of another user,
       a board that showed no sign of life for 5 seconds (took no
       connection, sent nothing, took no bytes), one with too many clients
       waiting, or one that ended the connection before the image was
       shown (with one line on standard error saying which)
)help";

}  // namespace

int main(int argc, char** argv) {
    using namespace seq;
    // A lone --help or --version is answered without the board; any other
    // first argument is a file name, as it always was.
    if (argc == 2) {
        const ProgramInfo program = {SEQ_PROGRAM_NAME, "[FILE [X Y]]", picload_help};
        if (auto code = answer_standard_option(argv[1], program)) return *code;
    }
    auto transport = make_socket_transport();
    const PicloadOutcome outcome = run_picload(*transport, argc, argv);
    if (!outcome.message.empty()) show_message(outcome.message);
    if (!outcome.reason.empty()) std::fprintf(stderr, "picload: %s\n", outcome.reason.c_str());
    return outcome.exit_code;
}
