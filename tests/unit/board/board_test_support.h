// Test support for the board: a real targplus on a private socket in the
// test's own folder, the screen read back from its snapshot PNG, a transport
// that records what the protocol sends, and a raw socket client for
// messages no well-behaved client sends.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_transport.h"
#include "pty_session.h"
#include "unix_socket.h"

namespace seq::test {

using namespace std::chrono_literals;

// Where the board's socket is found: TARGPLUS=<dir>/socket, or with
// TARGPLUS unset XDG_RUNTIME_DIR=<dir>, so <dir>/TARGPLUS.
enum class SocketPlace { targplus_variable, runtime_directory };

// A running targplus with its socket in `dir` (the variables also set in
// this test process, for the socket transport) and --snapshot
// <dir>/screen.png.
class Targplus {
public:
    // Starts it and waits until its socket takes connections.
    Targplus(const TempDir& dir, std::vector<std::string> options,
             SocketPlace place = SocketPlace::targplus_variable);
    ~Targplus();  // SIGTERM, then SIGKILL if it will not end
    Targplus(const Targplus&) = delete;
    Targplus& operator=(const Targplus&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& socket() const { return socket_; }
    const std::filesystem::path& snapshot() const { return snapshot_; }
    std::string log() const;
    // True once the log holds `text` `times` times.
    bool wait_for_log(const std::string& text, int times = 1, std::chrono::milliseconds deadline = 10s) const;
    // Sends the signal and waits for the end; the exit code, or -1.
    int stop(int signal = SIGTERM, std::chrono::milliseconds deadline = 10s);

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::filesystem::path socket_;
    std::filesystem::path snapshot_;
    std::filesystem::path log_;
};

// Runs targplus to its end (for options it refuses); output and exit code.
struct TargplusRun {
    int exit_code = -1;
    std::string output;
};
TargplusRun run_targplus(const TempDir& dir, const std::vector<std::string>& options,
                         const std::string& socket_path);

// Waits until connecting to `path` works.
bool wait_for_socket(const std::filesystem::path& path, std::chrono::milliseconds deadline = 10s);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture as decoded from a PNG: rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int top_row) const { return pixels[static_cast<std::size_t>(top_row * width + x)]; }
    // The pixel on board row `row` (row 0 at the bottom).
    Rgb board(int x, int row) const { return at(x, height - 1 - row); }
};

std::optional<Picture> read_png(const std::filesystem::path& path);
// Waits until the snapshot exists and satisfies `good`; the last picture
// read (or nothing) either way, so a failure can show what was there.
std::optional<Picture> wait_for_picture(const std::filesystem::path& path,
                                        const std::function<bool(const Picture&)>& good,
                                        std::chrono::milliseconds deadline = 10s);
std::string describe(const Picture& picture);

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

// A plain connection to the board, for bytes of the test's own choosing.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& socket);
    bool connected() const { return static_cast<bool>(fd_); }
    bool send(const std::vector<std::uint8_t>& bytes);
    // True once the board has closed the connection (within the deadline).
    bool wait_for_close(std::chrono::milliseconds deadline = 10s);
    void close() { fd_.reset(); }

private:
    Fd fd_;
};

// A frame of the wire format with a header saying `length`.
std::vector<std::uint8_t> frame(std::uint8_t type, std::uint32_t length, std::vector<std::uint8_t> payload = {});

}  // namespace seq::test
