// The board's device protocol, on top of a BoardTransport.
//
// BoardControlBlock: 30 bytes, fifteen 16-bit little-endian words, built
// anew for every command; only the words listed are filled, the rest are 0.
//
//   offset  command 0        command 3   command 5  command 9
//   0       0                3           5          9
//   2       -                x0          -          -
//   4       -                x1          -          -
//   6       -                y0          -          -
//   8       -                y1          -          -
//   18, 20  state block addr -           -          colour data addr
//   22      -                -           -          first table index
//   26      -                -           -          colour data bytes (3 per entry)
//   28      0x0102           0x0102      0x0102     0x0102
//
// Addresses (18, 20) are left 0: the transport carries the addressed bytes.
// The sizes, offsets, codes and the mark are the board wire format's
// (platform/board/link/board_wire.h), which the board reads them by.
//
// BoardState: 258 bytes, the driver's, received at the open and sent back
// unchanged at the close. Word 0 is the width in pixels, word 8 (byte
// offset 8) the pixel size in bytes (1 to 4).
//
// Command 3 sets the rectangle that the following writes fill, one whole row
// per write, from row y0 towards y1; row 0 is the bottom row of the board.
// Command 9 loads colour table entries (red, green, blue bytes).
// Command 5 opens a drawing session (see the board server for its meaning).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/board/link/board_transport.h"
#include "platform/board/link/board_wire.h"

namespace seq {

struct BoardControlBlock {
    std::array<std::uint8_t, control_block_size> bytes{};
    void set_word(std::size_t offset, std::uint16_t value);
    std::uint16_t word(std::size_t offset) const;
};

struct BoardState {
    std::array<std::uint8_t, wire::state_block_size> bytes{};
    std::uint16_t width() const;       // word at offset 0
    std::uint16_t pixel_size() const;  // word at offset 8
};

struct BoardInfo {
    std::uint16_t board_bits = 0;  // pixel size x 8: 8, 16, 24 or 32
    std::int16_t board_width = 0;
    // Rows, when the driver says: targplus's state block carries its height
    // at offset 2 (marked "TARGPLUS" at 12, layout 1 at 20). 0: not known.
    std::int16_t board_height = 0;
    // Whether the board's colour table already holds the grey ramp, when the
    // driver says (targplus's state block does).
    bool board_grey_ramp = false;
};

BoardInfo board_info_from(const BoardState& state);

enum class Direction { receive, send };

// One connection to the board driver.
class Board {
public:
    explicit Board(BoardTransport& transport) : transport_(transport) {}

    // Opens the device, sets raw mode, sends command 5, receives command 0
    // into the state block. 1 when the device opened, 0 when not (nothing
    // else is done then).
    int board_open(BoardState& state);
    // Sends command 0 with the state block, then closes the device.
    int board_close(const BoardState& state);
    int board_set_rect(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1);
    int board_load_colours(std::span<const std::uint8_t> colours, std::uint16_t first_index,
                           std::uint16_t byte_count);
    int board_write(std::span<const std::uint8_t> bytes);
    // The board's own message, not the driver's: the name of the file about
    // to be shown, as it was opened, for the board's monitor.
    int board_file_name(std::string_view name);
    // Fills words 0 and 28 and makes the control call of the direction.
    int board_command(std::uint16_t code, Direction direction, BoardControlBlock& block,
                      std::span<std::uint8_t> data);

private:
    BoardTransport& transport_;
};

}  // namespace seq
