// A real targplus for one test: its socket and log in the test's own
// folder, so tests run side by side. Stopped (SIGTERM, then SIGKILL) at
// destruction. Waits are for what the server shows, with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace seq::test {

using namespace std::chrono_literals;

class BoardServerProcess {
public:
    // Starts `targplus` with `options` (e.g. {"--bits", "8"}) and waits
    // until its socket takes connections. ready() tells whether it did.
    BoardServerProcess(const std::filesystem::path& folder, std::vector<std::string> options);
    ~BoardServerProcess();
    BoardServerProcess(const BoardServerProcess&) = delete;
    BoardServerProcess& operator=(const BoardServerProcess&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // For $TARGPLUS.
    const std::filesystem::path& socket() const { return socket_; }
    // True while the process runs (it has not ended or been reaped).
    bool running();
    // SIGTERM and wait for the end (a pending snapshot is written first);
    // the exit code, or -1 when it would not end by the deadline.
    int stop(std::chrono::milliseconds deadline = 10s);
    // What the server wrote to its standard error.
    std::string log() const;
    // Resident memory of the server in KiB (from /proc), or -1.
    long resident_kib() const;

private:
    std::filesystem::path socket_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool ready_ = false;
};

// True once a client can connect to the Unix socket at `path`.
bool wait_until_connectable(const std::filesystem::path& path, std::chrono::milliseconds deadline);

}  // namespace seq::test
