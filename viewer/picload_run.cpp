#include "viewer/picload_run.h"

#include <string>
#include <string_view>

#include "viewer/board_protocol.h"
#include "viewer/load_picture.h"
#include "viewer/picload_arguments.h"

namespace seq {

namespace {

constexpr std::string_view no_driver_message = "TARGA driver not available";
constexpr std::string_view read_error_message = "Error Reading File";

constexpr int exit_shown = 0;
constexpr int exit_read_error = 1;
constexpr int exit_no_driver = 255;

// A file name as the line on standard error shows it: its control bytes as
// \xNN, so that a name can neither end the line nor steer the terminal.
std::string shown_name(std::string_view name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

PicloadOutcome driver_not_available(const BoardTransport& transport) {
    return {exit_no_driver, std::string(no_driver_message), transport.unavailable_reason()};
}

}  // namespace

PicloadOutcome run_picload(BoardTransport& transport, int argc, char** argv) {
    Board board(transport);
    BoardState state;
    if (board.board_open(state) == 0 || !transport.unavailable_reason().empty())
        return driver_not_available(transport);
    const BoardInfo info = board_info_from(state);

    PictureOutcome picture;
    std::string file_name;
    if (argc >= 2) {
        PicloadArguments args = parse_picload_arguments(argc, argv);
        file_name = shown_name(complete_file_name(args.file_name));
        picture = show_picture(board, info, args.file_name, args.use_position, args.x, args.y);
    }
    board.board_close(state);
    // A board that fell silent or went away on the way is as good as none:
    // the picture is not on it.
    if (!transport.unavailable_reason().empty()) return driver_not_available(transport);
    // What was drawn of a picture that ends early stays on the board; the
    // user learns which file it was and what was wrong with it.
    if (picture.result < 0) return {exit_read_error, std::string(read_error_message), file_name + ": " + picture.cause};
    return {exit_shown, {}, {}};
}

}  // namespace seq
