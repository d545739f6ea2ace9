/*
 * Builds the block from the mode and checks a returned one by building it afresh and comparing, so
 * both directions follow one layout.
 */
#include "platform/board/server/board_state_block.h"

#include <algorithm>
#include <cstring>

#include "platform/board/link/board_wire.h"

namespace seq {

std::array<std::uint8_t, wire::state_block_size> make_state_block(const BoardMode& mode, bool grey_ramp) {
    // Zeroed here, so bytes that no step below writes have a fixed value and can be compared.
    std::array<std::uint8_t, wire::state_block_size> block{};
    auto put = [&](std::size_t offset, int value) {
        wire::put_u16(&block[offset], static_cast<std::uint16_t>(value));
    };
    put(wire::state::width, mode.width);
    put(wire::state::height, mode.height);
    put(wire::state::bits, mode.bits);
    put(wire::state::write_pixel_bytes, mode.write_pixel_bytes());
    put(wire::state::pixel_size, mode.pixel_size());
    put(wire::state::colour_entries, mode.bits == 8 ? 256 : 0);
    std::memcpy(&block[wire::state::mark], wire::state_mark, sizeof wire::state_mark - 1);
    put(wire::state::layout, wire::state_layout_version);
    put(wire::state::grey_ramp, grey_ramp ? 1 : 0);
    return block;
}

bool is_own_state_block(const BoardMode& mode, std::span<const std::uint8_t> bytes) {
    // Comes first because the reads below do not check bounds.
    if (bytes.size() != wire::state_block_size) return false;
    const std::uint16_t ramp_word = wire::get_u16(&bytes[wire::state::grey_ramp]);
    if (ramp_word > 1) return false;
    // Rebuilt with the ramp word that came in, so either 0 or 1 matches and the comparison judges
    // the other bytes.
    const auto own = make_state_block(mode, ramp_word == 1);
    return std::equal(own.begin(), own.end(), bytes.begin());
}

}  // namespace seq
