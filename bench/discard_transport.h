// A board that takes everything and keeps nothing: 640 pixels wide, 4 bytes
// a pixel. It counts the bytes written, so a benchmark can tell that the
// picture went out.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/board/link/board_transport.h"

namespace seq::bench {

class DiscardTransport final : public BoardTransport {
public:
    static constexpr std::uint16_t width = 640;
    static constexpr std::uint16_t pixel_size = 4;

    std::uint64_t bytes_written = 0;

    bool open() override { return true; }
    bool get_device_info(std::uint16_t& info) override {
        info = 0x80;
        return true;
    }
    bool set_device_info(std::uint16_t) override { return true; }
    bool send_control(std::span<const std::uint8_t, control_block_size>,
                      std::span<const std::uint8_t>) override {
        return true;
    }
    // The state block: width at offset 0, pixel size at offset 8.
    bool receive_control(std::span<const std::uint8_t, control_block_size>,
                         std::span<std::uint8_t> data) override {
        std::fill(data.begin(), data.end(), std::uint8_t{0});
        if (data.size() >= 10) {
            data[0] = width & 0xFF;
            data[1] = width >> 8;
            data[8] = pixel_size;
        }
        return true;
    }
    bool write(std::span<const std::uint8_t> bytes) override {
        bytes_written += bytes.size();
        return true;
    }
    bool close() override { return true; }
};

}  // namespace seq::bench
