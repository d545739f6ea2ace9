// The board's state block, as targplus lays it out: 258 bytes, handed to a
// client by a receive of command 0 and taken back by a send of command 0.
//
//   offset  size  meaning
//   0       2     width in pixels
//   2       2     height in pixels
//   4       2     bits per pixel: 8, 16, 24 or 32
//   6       2     bytes of one pixel in a write: 1, 2 or 4
//   8       2     pixel size in bytes: 1, 2, 3 or 4 (3 on a 24-bit board)
//   10      2     colour table entries: 256 on an 8-bit board, else 0
//   12      8     "TARGPLUS"
//   20      2     layout version: 1
//   22      2     1 when the colour table holds the grey ramp (entry i is
//                 i, i, i), else 0: a viewer about to send grey bytes to an
//                 8-bit board need not load the ramp again
//   24      234   zero
//
// A block sent back must be the board's own, byte for byte, but for the
// word at 22, which changes as clients load colours: the board's mode is
// set by its options and no client can change it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/board/link/board_wire.h"
#include "platform/board/server/board_screen.h"

namespace seq {

std::array<std::uint8_t, wire::state_block_size> make_state_block(const BoardMode& mode,
                                                                  bool grey_ramp = false);
bool is_own_state_block(const BoardMode& mode, std::span<const std::uint8_t> bytes);

}  // namespace seq
