// Clients of the board for its tests: a transport that records what the
// protocol sends, and a raw socket client for messages no well-behaved
// client sends. The board itself is tests/support's BoardServer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/link/board_transport.h"
#include "platform/board/link/unix_socket.h"
#include "tests/support/piped_run.h"
#include "tests/support/png_picture.h"

namespace seq::test {

using namespace std::chrono_literals;

// Records each device operation and hands it on to the real transport.
struct RecordedCall {
    enum class Op { open, get_info, set_info, send_control, receive_control, write, close } op;
    std::vector<std::uint8_t> block;  // the control block, for the control calls
    std::vector<std::uint8_t> data;   // bytes sent; for a receive, those received
    std::uint16_t info = 0;
    bool result = false;
    std::uint16_t word(std::size_t offset) const {
        return static_cast<std::uint16_t>(block.at(offset) | (block.at(offset + 1) << 8));
    }
};

class RecordingTransport final : public BoardTransport {
public:
    explicit RecordingTransport(std::unique_ptr<BoardTransport> inner) : inner_(std::move(inner)) {}
    bool open() override;
    bool get_device_info(std::uint16_t& info) override;
    bool set_device_info(std::uint16_t info) override;
    bool send_control(std::span<const std::uint8_t, control_block_size> block,
                      std::span<const std::uint8_t> data) override;
    bool receive_control(std::span<const std::uint8_t, control_block_size> block,
                         std::span<std::uint8_t> data) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    bool close() override;

    std::vector<RecordedCall> calls;

private:
    std::unique_ptr<BoardTransport> inner_;
};

// A connection to the Unix socket, or an empty Fd when there is none.
sys::Fd connect_to(const std::filesystem::path& socket);

// A plain connection to the board, for bytes of the test's own choosing.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& socket);
    bool connected() const { return static_cast<bool>(fd_); }
    bool send(const std::vector<std::uint8_t>& bytes);
    // Fills `bytes` with what the board sends; false when it closes first.
    bool receive(std::vector<std::uint8_t>& bytes);
    // True once the board has closed the connection (within the deadline).
    bool wait_for_close(std::chrono::milliseconds deadline = 10s);
    void close() { fd_.reset(); }

private:
    sys::Fd fd_;
};

// A Targa file of one colour, 24 bits, bottom-up, stored at 0, 0.
std::string solid_targa(int width, int height, Rgb colour);
// True when every pixel of `picture` is `colour`.
bool all_of_colour(const RgbPicture& picture, Rgb colour);

// picload FILE in `folder`, on the board at `socket`: its output and exit.
PipedRun show_file(const std::filesystem::path& folder, const std::filesystem::path& socket, const std::string& file);

// A frame of the wire format with a header saying `length`.
std::vector<std::uint8_t> frame(std::uint8_t type, std::uint32_t length, std::vector<std::uint8_t> payload = {});

}  // namespace seq::test
