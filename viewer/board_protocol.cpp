#include "viewer/board_protocol.h"

#include <algorithm>
#include <string_view>

namespace seq {

namespace {

int result(bool ok) { return ok ? 1 : 0; }

// The common part of every command: words 0 and 28, then the control call of
// the direction. A send only reads the bytes the block addresses.
int control_call(BoardTransport& transport, std::uint16_t code, Direction direction,
                 BoardControlBlock& block, std::span<const std::uint8_t> send_data,
                 std::span<std::uint8_t> receive_data) {
    block.set_word(wire::block::command, code);
    block.set_word(wire::block::mark, wire::block_mark);
    if (direction == Direction::send) return result(transport.send_control(block.bytes, send_data));
    return result(transport.receive_control(block.bytes, receive_data));
}

}  // namespace

void BoardControlBlock::set_word(std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t BoardControlBlock::word(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint16_t BoardState::width() const { return wire::get_u16(&bytes[wire::state::width]); }

std::uint16_t BoardState::pixel_size() const { return wire::get_u16(&bytes[wire::state::pixel_size]); }

BoardInfo board_info_from(const BoardState& state) {
    BoardInfo info;
    info.board_bits = static_cast<std::uint16_t>(state.pixel_size() * 8);
    info.board_width = static_cast<std::int16_t>(state.width());
    const auto& b = state.bytes;
    constexpr std::string_view mark = wire::state_mark;
    if (std::equal(mark.begin(), mark.end(), b.begin() + wire::state::mark) &&
        wire::get_u16(&b[wire::state::layout]) == wire::state_layout_version) {
        info.board_height = static_cast<std::int16_t>(wire::get_u16(&b[wire::state::height]));
        info.board_grey_ramp = wire::get_u16(&b[wire::state::grey_ramp]) == 1;
    }
    return info;
}

int Board::board_open(BoardState& state) {
    if (!transport_.open()) return 0;

    // What the driver reports after this point is not looked at: an open
    // device counts as a board, and a state block it did not fill stays zero.
    std::uint16_t info = 0;
    transport_.get_device_info(info);
    transport_.set_device_info(static_cast<std::uint16_t>((info & 0x00FF) | wire::info_raw_mode));

    BoardControlBlock begin;
    board_command(wire::command_begin, Direction::send, begin, {});

    BoardControlBlock receive;
    board_command(wire::command_state, Direction::receive, receive, state.bytes);
    return 1;
}

int Board::board_close(const BoardState& state) {
    BoardControlBlock block;
    control_call(transport_, wire::command_state, Direction::send, block, state.bytes, {});
    return result(transport_.close());
}

// A rectangle comes before every strip (every line of a top-down or
// run-length image) and nothing waits on its answer, so it is pipelined with
// the writes: a frame then costs no round trip per strip. A refusal shows at
// the next call that waits for an answer.
int Board::board_set_rect(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
    BoardControlBlock block;
    block.set_word(wire::block::command, wire::command_rect);
    block.set_word(wire::block::rect_x0, static_cast<std::uint16_t>(x0));
    block.set_word(wire::block::rect_x1, static_cast<std::uint16_t>(x1));
    block.set_word(wire::block::rect_y0, static_cast<std::uint16_t>(y0));
    block.set_word(wire::block::rect_y1, static_cast<std::uint16_t>(y1));
    block.set_word(wire::block::mark, wire::block_mark);
    return result(transport_.send_control_pipelined(block.bytes, {}));
}

// Like a rectangle, a colour load comes before pixels and nothing waits on
// its answer (on an 8-bit board one goes before every grey picture), so it
// is pipelined too.
int Board::board_load_colours(std::span<const std::uint8_t> colours, std::uint16_t first_index,
                              std::uint16_t byte_count) {
    BoardControlBlock block;
    block.set_word(wire::block::command, wire::command_colours);
    block.set_word(wire::block::colour_first, first_index);
    block.set_word(wire::block::colour_bytes, byte_count);
    block.set_word(wire::block::mark, wire::block_mark);
    // The driver reads the byte count from the address given; only bytes that
    // are really there travel, however large the count.
    const auto data = colours.first(std::min<std::size_t>(byte_count, colours.size()));
    return result(transport_.send_control_pipelined(block.bytes, data));
}

int Board::board_write(std::span<const std::uint8_t> bytes) { return result(transport_.write(bytes)); }

int Board::board_file_name(std::string_view name) { return result(transport_.tell_file_name(name)); }

int Board::board_command(std::uint16_t code, Direction direction, BoardControlBlock& block,
                         std::span<std::uint8_t> data) {
    return control_call(transport_, code, direction, block, data, data);
}

}  // namespace seq
