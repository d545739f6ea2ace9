/*
 * Decides which frames are acceptable by their headers alone, so a receiver can reject one before
 * reading or making room for its payload. The table of length limits is the single source: the
 * header check looks a type up there and treats an empty range as an unknown type. Building a
 * header does not consult the table, so the sender must keep within it.
 */
#include "platform/board/link/board_wire.h"

namespace seq::wire {

PayloadLimits payload_limits(std::uint8_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::get_info: return {0, 0};
    case MessageType::set_info: return {2, 2};
    // The addressed bytes may be absent, so a bare block of 30 bytes passes and 30 + 65535 = 65565
    // is the most.
    case MessageType::send_control: return {block_size, block_size + max_control_data};
    case MessageType::receive_control: return {block_size + 4, block_size + 4};
    case MessageType::write: return {0, max_write_bytes};
    case MessageType::set_fps: return {4, 4};
    case MessageType::file_name: return {1, max_file_name};
    case MessageType::reply: return {1, 1 + max_control_data};
    case MessageType::wait: return {0, 0};
    case MessageType::refused: return {0, 0};
    }
    // No length satisfies a minimum above the maximum, which keeps this apart from {0, 0}, a known
    // type without payload.
    return {1, 0};
}

HeaderCheck check_header(std::span<const std::uint8_t, header_size> bytes, Header& header) {
    const PayloadLimits limits = payload_limits(bytes[0]);
    if (limits.min > limits.max) return HeaderCheck::unknown_type;
    if (bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) return HeaderCheck::reserved_set;
    const std::uint32_t length = get_u32(&bytes[4]);
    if (length < limits.min || length > limits.max) return HeaderCheck::bad_length;
    // Filled in only once every check has passed; on failure the caller's header keeps its old
    // contents.
    header.type = static_cast<MessageType>(bytes[0]);
    header.length = length;
    return HeaderCheck::ok;
}

std::string describe(HeaderCheck check, std::span<const std::uint8_t, header_size> bytes) {
    const std::string type = std::to_string(bytes[0]);
    switch (check) {
    case HeaderCheck::ok: return "well-formed message";
    case HeaderCheck::unknown_type: return "unknown message type " + type;
    case HeaderCheck::reserved_set: return "message header with reserved bytes set";
    case HeaderCheck::bad_length:
        return "message of type " + type + " with a payload of " +
               std::to_string(get_u32(&bytes[4])) + " bytes, outside its limits";
    }
    return "malformed message";
}

std::array<std::uint8_t, header_size> make_header(MessageType type, std::uint32_t length) {
    std::array<std::uint8_t, header_size> h{};
    h[0] = static_cast<std::uint8_t>(type);
    put_u32(&h[4], length);
    return h;
}

}  // namespace seq::wire
