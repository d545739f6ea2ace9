// PICLOAD: shows one Targa file on the display board.
//
//   picload [file [x y]]
//
// x and y (the board column and row of the image's lower-left corner) count
// only when both are given; otherwise the position stored in the file is
// used, and arguments after y are ignored. Without any argument the board
// is connected and disconnected again. Prints nothing when all goes well.
//
// Exit codes: 255 when the board driver is not available (nothing else is
// done then), 1 after "Error Reading File", 0 otherwise. A board that can
// be reached but is not the user's own (or root's), or that says nothing
// within the transport's deadline, also counts as no driver: the message,
// one line on standard error saying why, and 255.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "viewer/board_protocol.h"
#include "platform/board/board_transport.h"
#include "viewer/load_picture.h"
#include "viewer/picload_arguments.h"

namespace {

constexpr std::string_view no_driver_message = "TARGA driver not available";
constexpr std::string_view read_error_message = "Error Reading File";

constexpr int exit_shown = 0;
constexpr int exit_read_error = 1;
constexpr int exit_no_driver = 255;

void show_message(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int driver_not_available(const seq::BoardTransport& transport) {
    const std::string why = transport.unavailable_reason();
    if (!why.empty()) std::fprintf(stderr, "picload: %s\n", why.c_str());
    show_message(no_driver_message);
    return exit_no_driver;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace seq;
    auto transport = make_socket_transport();
    Board board(*transport);
    BoardState state;
    if (board.board_open(state) == 0 || !transport->unavailable_reason().empty())
        return driver_not_available(*transport);
    const BoardInfo info = board_info_from(state);

    int result = 0;
    if (argc >= 2) {
        PicloadArguments args = parse_picload_arguments(argc, argv);
        result = load_picture(board, info, args.file_name, args.use_position, args.x, args.y);
    }
    board.board_close(state);
    // A board that fell silent on the way is as good as none.
    if (!transport->unavailable_reason().empty()) return driver_not_available(*transport);
    if (result < 0) {
        show_message(read_error_message);
        return exit_read_error;
    }
    return exit_shown;
}
