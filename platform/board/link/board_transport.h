// The six device operations of the board driver, as a transport.
//
// On DOS they were open, IOCTL get/set device information, IOCTL send and
// receive control data, write and close on the device "TARGPLUS". Across
// processes an address means nothing, so a control block travels with the
// bytes it addresses: the 258-byte state block for command 0, the colour
// data for command 9. Writes may be buffered and pipelined; a write error
// then shows at the next synchronous call.
//
// Every operation returns true when the underlying call reported success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/board/link/board_wire.h"
#include "platform/sys/result.h"

namespace seq {

// The control block's size, as the transports' signatures spell it.
inline constexpr std::size_t control_block_size = wire::block_size;

class BoardTransport {
public:
    virtual ~BoardTransport() = default;

    virtual bool open() = 0;
    virtual bool get_device_info(std::uint16_t& info) = 0;
    virtual bool set_device_info(std::uint16_t info) = 0;
    // Send control data (IOCTL 0x4403): the block and the bytes it addresses
    // (empty when it addresses none).
    virtual bool send_control(std::span<const std::uint8_t, control_block_size> block,
                              std::span<const std::uint8_t> data) = 0;
    // Receive control data (IOCTL 0x4402): the block goes out, the driver
    // fills `data` (the buffer the block addresses).
    virtual bool receive_control(std::span<const std::uint8_t, control_block_size> block,
                                 std::span<std::uint8_t> data) = 0;
    // Send control data whose answer the caller does not wait for: true
    // unless the device is already known to have failed. The driver's answer
    // is taken later, and a refusal shows at the next call that waits for
    // an answer, as a write error does. A transport that cannot pipeline
    // sends it as send_control does.
    virtual bool send_control_pipelined(std::span<const std::uint8_t, control_block_size> block,
                                        std::span<const std::uint8_t> data) {
        return send_control(block, data);
    }
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    virtual bool close() = 0;

    // Not one of the driver's operations but the board's own: tells it the
    // name of the file the client is about to show, as the client opened
    // it, for its monitor. Not answered; true unless the device is already
    // known to have failed. A transport to a driver without it sends nothing.
    virtual bool tell_file_name(std::string_view name) {
        (void)name;
        return true;
    }

    // Why the driver counts as not available although the device could be
    // reached (the board belongs to another user, or it fell silent), as
    // one line for standard error; empty while it is available.
    virtual std::string unavailable_reason() const { return {}; }
};

// How long the socket transport waits for the board to say anything (an
// answer, or that it keeps the client waiting) or to take its bytes.
inline constexpr int board_reply_deadline_ms = 5000;

// The board driver's device: the Unix socket at $TARGPLUS, else
// $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket. Opening it
// connects and checks whose board it is: one run by another user (root
// excepted) is refused, so no picture goes to a stranger's board. A board
// that takes no connection within board_reply_deadline_ms, says nothing
// for that long while an answer is due, or takes no bytes for that long,
// breaks the connection; a board that is busy with other clients keeps
// saying so (board_wire.h's wait), and that time does not count. A board
// that refuses the connection (too many clients wait) is no board either.
std::unique_ptr<BoardTransport> make_socket_transport();

// targplus's own command, not the driver's: sets the frame rate the board
// holds its clients to (0: none), through the same socket; the error text
// when that fails.
Result<void, std::string> set_board_fps(double fps);

}  // namespace seq
