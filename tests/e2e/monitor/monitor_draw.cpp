// Draws one filled rectangle on the board through the viewer's device
// protocol, as a picture would: monitor_draw X Y WIDTH HEIGHT PIXEL, PIXEL a
// 16-bit board word in hex (7C00 is red). Exit code 0 when the board opened.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "viewer/board_protocol.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: monitor_draw X Y WIDTH HEIGHT PIXEL\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const auto pixel = static_cast<std::uint16_t>(std::strtoul(argv[5], nullptr, 16));
    auto transport = seq::make_socket_transport();
    seq::Board board(*transport);
    seq::BoardState state;
    if (board.board_open(state) != 1) {
        std::fprintf(stderr, "monitor_draw: no board\n");
        return 1;
    }
    std::vector<std::uint8_t> row;
    for (int i = 0; i < width; ++i) row.insert(row.end(), {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8)});
    board.board_set_rect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                         static_cast<std::int16_t>(x + width - 1), static_cast<std::int16_t>(y + height - 1));
    for (int i = 0; i < height; ++i) board.board_write(row);
    return board.board_close(state) == 1 ? 0 : 1;
}
