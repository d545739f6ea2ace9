// The wire format of the board device: what travels on the device socket
// between the driver's client (the viewer's transport) and targplus.
//
// Every message is a frame: an 8-byte header, then `length` payload bytes.
//
//   offset  size  field
//   0       1     type (below)
//   1       3     zero
//   4       4     payload length, little-endian
//
// Client to board (numbers are little-endian):
//
//   type  name             payload                                answered by
//   1     get_info         none                                   reply: status, info word (2)
//   2     set_info         info word (2)                          reply: status
//   3     send_control     control block (30), addressed bytes    reply: status
//   4     receive_control  control block (30), wanted bytes (4)   reply: status, the bytes
//   5     write            the bytes of one write call            nothing
//   6     set_fps          frames per second x 1000 (4), 0: none  reply: status
//   7     file_name        the name of the file the client shows,  nothing
//                          as it opened it (1 to max_file_name bytes)
//
// Board to client:
//
//   128   reply            status (1: 0 success, 1 failure), results
//   129   wait             none: the board has the client's request but
//                          keeps it waiting (another client is served, or
//                          the frame's time has not come, or the snapshot
//                          is being written); more will come
//   130   refused          none: the board took the connection only to say
//                          that it has as many clients waiting as it keeps;
//                          it closes the connection
//
// Types 1 to 5 are the driver's device operations; 6, 7, 129 and 130 are the
// board's own. A client that waits is sent `wait` when the board takes its
// connection and then at least every `wait_interval_ms`, so that a client
// can tell a busy board from a stopped one: the board says something at
// least that often until it answers.
//
// Opening the device is connecting, closing it is closing the socket. A
// control block travels with the bytes it addresses: the state block for a
// send of command 0, the colour data for command 9. For a receive the block
// goes out with the size of the buffer it addresses, and the reply brings
// back exactly that many bytes, or none when the board refused the call.
//
// Writes are never answered, so a client may pipeline them; the board keeps
// the boundaries: every write message is one write call (one row).
//
// Each type has a fixed range of payload lengths (`payload_limits`); a header
// outside it, of an unknown type or with reserved bytes set is malformed,
// and the receiver ends the connection without reading the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace seq::wire {

enum class MessageType : std::uint8_t {
    get_info = 1,
    set_info = 2,
    send_control = 3,
    receive_control = 4,
    write = 5,
    set_fps = 6,
    file_name = 7,
    reply = 128,
    wait = 129,
    refused = 130,
};

inline constexpr int wait_interval_ms = 1000;
// The highest rate set_fps takes, in thousandths of a frame per second.
inline constexpr std::uint32_t max_fps_thousandths = 1000 * 1000;

inline constexpr std::size_t header_size = 8;
// The longest file name a client may tell the board.
inline constexpr std::size_t max_file_name = 4096;

// The driver's control block: fifteen 16-bit little-endian words, word 0
// the command and word 28 the block's mark. Byte offsets of the words the
// commands use:
//
//   command 0  state block: sent back at the close, received at the open
//   command 3  rectangle the following writes fill: x0, x1, y0, y1
//   command 5  a drawing session begins
//   command 9  colour table entries: first index, data bytes (3 per entry)
inline constexpr std::size_t block_size = 30;
inline constexpr std::uint16_t block_mark = 0x0102;
namespace block {
inline constexpr std::size_t command = 0;
inline constexpr std::size_t rect_x0 = 2;
inline constexpr std::size_t rect_x1 = 4;
inline constexpr std::size_t rect_y0 = 6;
inline constexpr std::size_t rect_y1 = 8;
inline constexpr std::size_t colour_first = 22;
inline constexpr std::size_t colour_bytes = 26;
inline constexpr std::size_t mark = 28;
}  // namespace block
inline constexpr std::uint16_t command_state = 0;
inline constexpr std::uint16_t command_rect = 3;
inline constexpr std::uint16_t command_begin = 5;
inline constexpr std::uint16_t command_colours = 9;

// The driver's state block (board_state_block.h has targplus's layout):
// byte offsets of its 16-bit words, and the mark and layout version that
// say the rest of the layout is targplus's.
inline constexpr std::size_t state_block_size = 258;
namespace state {
inline constexpr std::size_t width = 0;
inline constexpr std::size_t height = 2;
inline constexpr std::size_t bits = 4;
inline constexpr std::size_t write_pixel_bytes = 6;
inline constexpr std::size_t pixel_size = 8;
inline constexpr std::size_t colour_entries = 10;
inline constexpr std::size_t mark = 12;  // 8 bytes
inline constexpr std::size_t layout = 20;
inline constexpr std::size_t grey_ramp = 22;  // 1 when the colour table is the grey ramp
}  // namespace state
inline constexpr char state_mark[] = "TARGPLUS";  // without its NUL
inline constexpr std::uint16_t state_layout_version = 1;

// The device information word: bit 7 says a device (not a file), bit 5
// raw mode, in which every byte written passes through unchanged; the
// high byte is the driver's own and cannot be set.
inline constexpr std::uint16_t info_device = 0x0080;
inline constexpr std::uint16_t info_raw_mode = 0x0020;
// A DOS write and a control call's byte count are 16-bit counts.
inline constexpr std::size_t max_write_bytes = 65535;
inline constexpr std::size_t max_control_data = 65535;
inline constexpr std::size_t max_payload = block_size + max_control_data;

inline constexpr std::uint8_t status_ok = 0;
inline constexpr std::uint8_t status_failed = 1;

struct PayloadLimits {
    std::size_t min = 0;
    std::size_t max = 0;
};

// The accepted payload lengths of a type; {1, 0} (nothing) for an unknown one.
PayloadLimits payload_limits(std::uint8_t type);

struct Header {
    MessageType type = MessageType::reply;
    std::uint32_t length = 0;
};

enum class HeaderCheck { ok, unknown_type, reserved_set, bad_length };

HeaderCheck check_header(std::span<const std::uint8_t, header_size> bytes, Header& header);
// One line saying what was wrong with a header, for a log.
std::string describe(HeaderCheck check, std::span<const std::uint8_t, header_size> bytes);

std::array<std::uint8_t, header_size> make_header(MessageType type, std::uint32_t length);

inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace seq::wire
