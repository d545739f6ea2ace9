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
// done then), 1 after "Error Reading File", 0 otherwise.
#include <cstdint>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    using namespace seq;
    auto transport = make_socket_transport();
    Board board(*transport);
    BoardState state;
    if (board.board_open(state) == 0) {
        show_message(no_driver_message);
        return exit_no_driver;
    }
    const BoardInfo info = board_info_from(state);

    int code = exit_shown;
    if (argc >= 2) {
        PicloadArguments args = parse_picload_arguments(argc, argv);
        if (load_picture(board, info, args.file_name, args.use_position, args.x, args.y) < 0) {
            show_message(read_error_message);
            code = exit_read_error;
        }
    }
    board.board_close(state);
    return code;
}
