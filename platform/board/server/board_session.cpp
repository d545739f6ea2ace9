/*
 * Turns each message of one client into a reply frame and a change to the screen, the activity or
 * the session's own state. Control messages pass on to send_command, whose rectangle is then used
 * up row by row as write messages reach write_row. So the order of messages matters: a write draws
 * only while a rectangle set earlier has rows left.
 */
#include "platform/board/server/board_session.h"

#include <algorithm>
#include <cstdlib>

#include "platform/board/server/board_state_block.h"

namespace seq {

namespace {

// Coordinates are 16-bit two's complement: 0xFFFF reads as -1, so a rectangle may begin left of or
// below the screen.
int signed_word(std::span<const std::uint8_t> block, std::size_t offset) {
    return static_cast<std::int16_t>(wire::get_u16(&block[offset]));
}

// The length in the header counts the status byte too: a two-byte result gives 3.
void make_reply(std::vector<std::uint8_t>& reply, bool ok, std::span<const std::uint8_t> results = {}) {
    const auto header = wire::make_header(wire::MessageType::reply,
                                          static_cast<std::uint32_t>(1 + results.size()));
    reply.assign(header.begin(), header.end());
    reply.push_back(ok ? wire::status_ok : wire::status_failed);
    reply.insert(reply.end(), results.begin(), results.end());
}

}  // namespace

void BoardSession::handle(wire::MessageType type, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t>& reply) {
    // The caller reuses one vector for message after message, so the cases that make no reply must
    // find it emptied here.
    reply.clear();
    switch (type) {
    case wire::MessageType::get_info: {
        std::uint8_t word[2];
        wire::put_u16(word, device_info_);
        make_reply(reply, true, word);
        return;
    }
    case wire::MessageType::set_info: {
        const std::uint16_t info = wire::get_u16(payload.data());
        const bool ok = (info >> 8) == 0;
        // Only the raw bit is taken from the client; other low bits it sends are ignored.
        if (ok)
            device_info_ = static_cast<std::uint16_t>((device_info_ & ~wire::info_raw_mode) |
                                                      (info & wire::info_raw_mode) | wire::info_device);
        make_reply(reply, ok);
        return;
    }
    case wire::MessageType::send_control:
        make_reply(reply, send_command(payload.first(wire::block_size), payload.subspan(wire::block_size)));
        return;
    case wire::MessageType::receive_control: {
        const std::uint16_t code = wire::get_u16(&payload[wire::block::command]);
        const std::size_t wanted = wire::get_u32(&payload[wire::block_size]);
        // The size is checked before the buffer is allocated, as the client chooses this 32-bit
        // number.
        if (code != wire::command_state || wanted > wire::max_control_data) {
            make_reply(reply, false);
            return;
        }
        // A buffer larger than the state block gets zeros after it.
        std::vector<std::uint8_t> data(wanted);
        const auto block = make_state_block(screen_.mode(), screen_.colours_are_grey_ramp());
        std::copy_n(block.begin(), std::min(wanted, block.size()), data.begin());
        make_reply(reply, true, data);
        return;
    }
    case wire::MessageType::write:
        write_row(payload);
        return;
    case wire::MessageType::set_fps: {
        // Checked as whole thousandths before the division: 29970 becomes 29.97 frames a second.
        const std::uint32_t thousandths = wire::get_u32(payload.data());
        const bool ok = thousandths == 0 || (thousandths >= 100 && thousandths <= wire::max_fps_thousandths);
        if (ok) activity_.set_fps_limit(thousandths / 1000.0);
        make_reply(reply, ok);
        return;
    }
    case wire::MessageType::file_name:
        client_name_.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
        // Before the first row the name is only kept, and write_row passes it on; after it, a new
        // name shows at once.
        if (rows_drawn_ > 0) activity_.set_client_name(client_name_);
        return;
    case wire::MessageType::reply:
    case wire::MessageType::wait:
    case wire::MessageType::refused:
        make_reply(reply, false);
        return;
    }
}

bool BoardSession::send_command(std::span<const std::uint8_t> block, std::span<const std::uint8_t> data) {
    switch (wire::get_u16(&block[wire::block::command])) {
    case wire::command_state:
        return is_own_state_block(screen_.mode(), data);
    case wire::command_rect: {
        const int x0 = signed_word(block, wire::block::rect_x0);
        const int x1 = signed_word(block, wire::block::rect_x1);
        const int y0 = signed_word(block, wire::block::rect_y0);
        const int y1 = signed_word(block, wire::block::rect_y1);
        rect_.x0 = x0;
        // Both ends count: x0 = 10 and x1 = 19 make 10 columns. Reversed ends make none, never a
        // negative width.
        rect_.columns = std::max(0, x1 - x0 + 1);
        rect_.next_row = y0;
        // From y0 = 199 to y1 = 0 the step is -1 over 200 rows; equal ends still give one row.
        rect_.step = y1 >= y0 ? 1 : -1;
        rect_.rows_left = std::abs(y1 - y0) + 1;
        return true;
    }
    case wire::command_begin:
        rect_ = Rectangle{};
        return true;
    case wire::command_colours: {
        const std::size_t count = std::min<std::size_t>(wire::get_u16(&block[wire::block::colour_bytes]), data.size());
        screen_.load_colours(wire::get_u16(&block[wire::block::colour_first]), data.first(count));
        return true;
    }
    default:
        return false;
    }
}

void BoardSession::write_row(std::span<const std::uint8_t> bytes) {
    // Leaving before the count below keeps dropped writes from making the connection a frame.
    if (rect_.rows_left <= 0) return;
    const std::size_t row_bytes =
        static_cast<std::size_t>(rect_.columns) * static_cast<std::size_t>(screen_.mode().write_pixel_bytes());
    if (rows_drawn_++ == 0) {
        activity_.count_frame();
        activity_.set_client_name(client_name_);
    }
    screen_.put_row(rect_.next_row, rect_.x0, bytes.first(std::min(bytes.size(), row_bytes)));
    // The row advances even after a short write, so the next write never continues it.
    rect_.next_row += rect_.step;
    --rect_.rows_left;
}

}  // namespace seq
