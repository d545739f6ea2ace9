// A board transport that records every call as a line of text (and the
// bytes that went with it), so a test can compare the exact command
// sequence the viewer sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/board/link/board_transport.h"

namespace seq::test {

class RecordingTransport final : public BoardTransport {
public:
    struct Call {
        std::string what;  // "rect x0 y0 x1 y1", "colours first bytes", "write n", ...
        std::vector<std::uint8_t> data;
    };
    std::vector<Call> calls;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.what);
        return out;
    }
    // Every byte written with board_write, in order.
    std::vector<std::uint8_t> written() const {
        std::vector<std::uint8_t> out;
        for (const Call& c : calls)
            if (c.what.rfind("write", 0) == 0) out.insert(out.end(), c.data.begin(), c.data.end());
        return out;
    }

    bool open() override { return record("open"); }
    bool get_device_info(std::uint16_t& info) override {
        info = 0x80;
        return record("get info");
    }
    bool set_device_info(std::uint16_t info) override { return record("set info " + std::to_string(info)); }
    bool send_control(std::span<const std::uint8_t, control_block_size> block,
                      std::span<const std::uint8_t> data) override {
        auto word = [&](std::size_t at) {
            return std::to_string(static_cast<std::int16_t>(block[at] | block[at + 1] << 8));
        };
        std::string what;
        switch (block[0] | block[1] << 8) {
        case 3: what = "rect " + word(2) + " " + word(6) + " " + word(4) + " " + word(8); break;
        case 9: what = "colours " + word(22) + " " + word(26); break;
        default: what = "command " + word(0); break;
        }
        if (word(28) != "258") what += " without the block mark";
        calls.push_back({what, {data.begin(), data.end()}});
        return true;
    }
    bool receive_control(std::span<const std::uint8_t, control_block_size> block,
                         std::span<std::uint8_t>) override {
        return record("receive " + std::to_string(block[0]));
    }
    bool write(std::span<const std::uint8_t> bytes) override {
        calls.push_back({"write " + std::to_string(bytes.size()), {bytes.begin(), bytes.end()}});
        return true;
    }
    bool close() override { return record("close"); }

private:
    bool record(std::string what) {
        calls.push_back({std::move(what), {}});
        return true;
    }
};

}  // namespace seq::test
