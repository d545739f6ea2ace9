// A real board server (targplus) for one test: its own socket and snapshot
// in the test's folder, stopped at destruction. Waits are for what the
// server shows (its socket, a new snapshot), with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace seq::test {

using namespace std::chrono_literals;

// A picture as RGB bytes, row 0 at the top.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

// Reads a PNG file with libpng; nothing when it cannot be read.
std::optional<RgbPicture> read_png(const std::filesystem::path& path);

class BoardProcess {
public:
    BoardProcess(const std::filesystem::path& folder, int width, int height, int bits);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // True once the server listens on its socket.
    bool wait_until_listening(std::chrono::milliseconds deadline = 10s);
    // The board's device socket, for $TARGPLUS.
    const std::filesystem::path& socket_path() const { return socket_; }

    // Marks the current snapshot, so that wait_for_new_snapshot sees the
    // one written after the next client.
    void mark_snapshot();
    // The first snapshot written after mark_snapshot, or nothing by the deadline.
    std::optional<RgbPicture> wait_for_new_snapshot(std::chrono::milliseconds deadline = 10s);

    // What the server wrote to its standard error.
    std::string log() const;

private:
    std::filesystem::path socket_;
    std::filesystem::path snapshot_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    ino_t marked_inode_ = 0;
};

}  // namespace seq::test
