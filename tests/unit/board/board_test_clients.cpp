/*
 * Gives the board tests two kinds of client and the data they need. RecordingTransport sits
 * between the protocol and a real transport: each operation runs on the inner one first, then goes
 * into `calls` with its outcome, so the list keeps the order of the calls. RawClient bypasses the
 * protocol and works directly on a socket from connect_to(), for bytes such as those frame()
 * builds. The remaining helpers make a Targa file, run picload on it and check a picture for a
 * single colour.
 */
#include "tests/unit/board/board_test_clients.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/sys/sockets.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"

namespace seq::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool RecordingTransport::open() {
    const bool ok = inner_->open();
    calls.push_back({RecordedCall::Op::open, {}, {}, 0, ok});
    return ok;
}

bool RecordingTransport::get_device_info(std::uint16_t& info) {
    const bool ok = inner_->get_device_info(info);
    calls.push_back({RecordedCall::Op::get_info, {}, {}, info, ok});
    return ok;
}

bool RecordingTransport::set_device_info(std::uint16_t info) {
    const bool ok = inner_->set_device_info(info);
    calls.push_back({RecordedCall::Op::set_info, {}, {}, info, ok});
    return ok;
}

bool RecordingTransport::send_control(std::span<const std::uint8_t, control_block_size> block,
                                      std::span<const std::uint8_t> data) {
    const bool ok = inner_->send_control(block, data);
    calls.push_back({RecordedCall::Op::send_control, {block.begin(), block.end()}, {data.begin(), data.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::receive_control(std::span<const std::uint8_t, control_block_size> block,
                                         std::span<std::uint8_t> data) {
    const bool ok = inner_->receive_control(block, data);
    // Copied after the inner call, which fills `data`; recorded any earlier, it would show the
    // caller's old buffer contents.
    calls.push_back(
        {RecordedCall::Op::receive_control, {block.begin(), block.end()}, {data.begin(), data.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::write(std::span<const std::uint8_t> bytes) {
    const bool ok = inner_->write(bytes);
    calls.push_back({RecordedCall::Op::write, {}, {bytes.begin(), bytes.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::close() {
    const bool ok = inner_->close();
    calls.push_back({RecordedCall::Op::close, {}, {}, 0, ok});
    return ok;
}

sys::Fd connect_to(const fs::path& socket) {
    auto fd = sys::connect_unix(socket.string());
    return fd ? std::move(*fd) : sys::Fd{};
}

RawClient::RawClient(const fs::path& socket) : fd_(connect_to(socket)) {}

bool RawClient::send(const std::vector<std::uint8_t>& bytes) { return send_all(fd_.get(), bytes).ok(); }

bool RawClient::receive(std::vector<std::uint8_t>& bytes) { return recv_exact(fd_.get(), bytes).ok(); }

bool RawClient::wait_for_close(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        // Recomputed on each pass, so incoming data or an interrupted poll can't stretch the total
        // wait beyond the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_.get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, 0);
        // Bytes that arrive first are thrown away, so a later receive() won't see them. A reset
        // counts as closed as well: a peer that closes with input still unread can cause one
        // instead of a plain end of stream.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
}

std::string solid_targa(int width, int height, Rgb colour) {
    std::string t(18, '\0');
    // Type 2 is uncompressed true colour. Sizes are stored low byte first, so a width of 300
    // becomes 44, 1. The header bytes left at zero give the origin 0, 0 and bottom-up rows.
    t[2] = 2;
    t[12] = static_cast<char>(width);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height);
    t[15] = static_cast<char>(height >> 8);
    t[16] = 24;
    for (int i = 0; i < width * height; ++i) t += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
    return t;
}

bool all_of_colour(const RgbPicture& picture, Rgb colour) {
    // Without this an empty picture would pass, as the loop would find no pixel to object to.
    if (picture.rgb.empty()) return false;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        if (Rgb{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]} != colour) return false;
    return true;
}

PipedRun show_file(const fs::path& folder, const fs::path& socket, const std::string& file) {
    LaunchOptions options;
    options.args = {file};
    options.cwd = folder;
    options.env["TARGPLUS"] = socket.string();
    return run_piped(program("picload"), options, "", 60s);
}

std::vector<std::uint8_t> frame(std::uint8_t type, std::uint32_t length, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes(8 + payload.size());
    bytes[0] = type;
    // The length goes low byte first into bytes 4 to 7, so 0x0102 becomes 02 01 00 00; bytes 1 to
    // 3 stay zero. It isn't taken from the payload, which lets a test announce more or less than
    // it sends.
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

}  // namespace seq::test
