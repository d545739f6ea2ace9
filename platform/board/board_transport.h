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
#include <span>

namespace seq {

inline constexpr std::size_t control_block_size = 30;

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
};

// The board driver's device: the Unix socket at $TARGPLUS, else
// $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket.
std::unique_ptr<BoardTransport> make_socket_transport();

}  // namespace seq
