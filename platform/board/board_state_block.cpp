/*
 * Builds the byte block that describes a board mode, and recognises such a block by building it
 * again and comparing.
 */
#include "platform/board/board_state_block.h"

#include <algorithm>
#include <cstring>

#include "platform/board/board_wire.h"

namespace seq {

std::array<std::uint8_t, state_block_bytes> make_state_block(const BoardMode& mode) {
    // Zero-filled, so bytes that no field covers have a fixed value for the comparison.
    std::array<std::uint8_t, state_block_bytes> block{};
    auto put = [&](std::size_t offset, int value) {
        wire::put_u16(&block[offset], static_cast<std::uint16_t>(value));
    };
    put(0, mode.width);
    put(2, mode.height);
    put(4, mode.bits);
    put(6, mode.write_pixel_bytes());
    put(8, mode.pixel_size());
    put(10, mode.bits == 8 ? 256 : 0);
    std::memcpy(&block[12], "TARGPLUS", 8);
    put(20, 1);
    return block;
}

bool is_own_state_block(const BoardMode& mode, std::span<const std::uint8_t> bytes) {
    const auto own = make_state_block(mode);
    // The sizes are compared first because std::equal would read past the end of a shorter span.
    return bytes.size() == own.size() && std::equal(own.begin(), own.end(), bytes.begin());
}

}  // namespace seq
