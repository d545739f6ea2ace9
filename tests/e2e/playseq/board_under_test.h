// A real board (targplus) for one test: its socket, snapshot and log in the
// test's own folder, its monitor on a free loopback port, so that tests run
// side by side. The monitor's frame counter tells how many viewer runs
// opened the board; the snapshot, read once the board has stopped, is the
// screen the last run left.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "board_pictures.h"

namespace seq::test {

using namespace std::chrono_literals;

class BoardUnderTest {
public:
    // Starts targplus and waits (with a deadline) until it serves.
    BoardUnderTest(const std::filesystem::path& folder, int width, int height, int bits);
    ~BoardUnderTest();  // stops it if it still runs
    BoardUnderTest(const BoardUnderTest&) = delete;
    BoardUnderTest& operator=(const BoardUnderTest&) = delete;

    bool ready() const { return port_ > 0; }
    // For $TARGPLUS.
    const std::filesystem::path& socket_path() const { return socket_; }
    const std::filesystem::path& snapshot_path() const { return snapshot_; }

    // The monitor's count of board sessions (one per viewer run that
    // reached the board), or nothing when the monitor does not answer.
    std::optional<long> frames_counted() const;

    // Stops the board (it writes its last picture before it ends) and
    // decodes the snapshot; nothing when there is none.
    std::optional<Picture> final_screen();

    std::string log() const;

private:
    bool stop();

    std::filesystem::path socket_;
    std::filesystem::path snapshot_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace seq::test
