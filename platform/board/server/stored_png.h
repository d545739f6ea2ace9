// The screen as a PNG file whose pixels are stored, not compressed.
//
// Written straight from the board's pixels in one pass, into a buffer kept
// from picture to picture: no deflate, no second copy, no fresh memory. The
// file is about the size of the pixels (640 x 480: 923,699 bytes), which is
// what buys the speed: the --snapshot picture is waited for at the viewer's
// last call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/board/server/board_screen.h"

namespace seq {

// The picture as an RGB PNG, top row first, in `png` (its old contents
// replaced, its capacity kept).
void encode_stored_png(const ScreenPicture& picture, std::vector<std::uint8_t>& png);

}  // namespace seq
