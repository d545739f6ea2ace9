// A real board server (targplus) for one test, with everything it makes in
// the test's own folder, so that tests run side by side: its socket
// (<folder>/board.sock, or <folder>/TARGPLUS as a runtime directory), its
// snapshot <folder>/board.png and its log <folder>/board.log. The monitor,
// when asked for, listens on a free loopback port.
//
// Waits are for what the server shows (its log, its snapshot, its monitor),
// each with a deadline, never fixed sleeps.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"

namespace seq::test {

using namespace std::chrono_literals;

// How the board's socket is named to targplus and to its clients:
// TARGPLUS=<folder>/board.sock, or, with TARGPLUS unset,
// XDG_RUNTIME_DIR=<folder>, so that targplus picks <folder>/TARGPLUS itself.
enum class SocketPlace { targplus_variable, runtime_directory };

struct BoardServerOptions {
    int width = 0;  // 0: targplus's own default, for each of the three
    int height = 0;
    int bits = 0;
    bool snapshot = true;                       // --snapshot <folder>/board.png
    bool monitor = false;                       // --http 127.0.0.1:0
    std::chrono::milliseconds idle_timeout{0};  // --idle-timeout; 0: its default
    std::vector<std::string> extra_args{};      // after all the others, as given
    SocketPlace socket_place = SocketPlace::targplus_variable;
};

class BoardServer {
public:
    // Starts targplus and waits until it listens (and its monitor serves,
    // when asked for); a failure is added to the test when it does not.
    // The socket's variables are also set in this test process, so that a
    // client in the test itself (the socket transport) finds this board;
    // child processes are best given TARGPLUS=socket_path() explicitly.
    explicit BoardServer(const std::filesystem::path& folder, BoardServerOptions options = {});
    ~BoardServer();  // SIGTERM, then SIGKILL if it will not end
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& socket_path() const { return socket_; }
    const std::filesystem::path& snapshot_path() const { return snapshot_; }

    // True while the server runs; one that has ended is reaped, so that
    // stop and final_snapshot see its exit code.
    bool running();
    // The server's resident memory in KiB (from /proc), or -1.
    long resident_kib() const;

    // All the server wrote to its standard output and error so far.
    std::string log() const;
    // How many times the log holds `text` so far.
    int log_count(const std::string& text) const;
    // True once the log holds `text` at least `times` times.
    bool wait_for_log(const std::string& text, int times = 1, std::chrono::milliseconds deadline = default_deadline) const;

    // The monitor's port from the server's log line (for any --http), or 0
    // when no such line comes by the deadline.
    int monitor_port(std::chrono::milliseconds deadline = default_deadline) const;
    // The monitor's token from the same log line ("" when none is shown),
    // which every request to the monitor carries as ?token=.
    std::string monitor_token() const;
    // The monitor's /status body, or nothing when it does not answer.
    std::optional<std::string> monitor_status() const;
    // The monitor's count of frames (one per client that drew at least one
    // row), or nothing when the monitor does not answer.
    std::optional<long> frames_counted() const;

    // The first snapshot that exists and satisfies `good`; by the deadline,
    // the last one read (or nothing), so that a failure can show it.
    std::optional<RgbPicture> wait_for_snapshot(const std::function<bool(const RgbPicture&)>& good,
                                                std::chrono::milliseconds deadline = default_deadline) const;
    // Marks the current snapshot, so that wait_for_new_snapshot sees only
    // one written after it (after the next client).
    void mark_snapshot();
    // The first snapshot written since mark_snapshot (or since the last
    // one this returned), or nothing by the deadline.
    std::optional<RgbPicture> wait_for_new_snapshot(std::chrono::milliseconds deadline = default_deadline);

    // Sends the signal and waits for the end: the exit code (128 + signal
    // for a signal), or -1 when it still runs at the deadline.
    int stop(int signal = SIGTERM, std::chrono::milliseconds deadline = default_deadline);
    // Stops the server, which writes its pending picture before it ends,
    // and decodes the snapshot it left: the screen the last client left.
    // A failure is added to the test unless the server ends (or had ended)
    // with 0.
    std::optional<RgbPicture> final_snapshot();

private:
    bool wait_until_serving(bool with_monitor, std::chrono::milliseconds deadline);

    std::filesystem::path socket_;
    std::filesystem::path snapshot_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool ready_ = false;
    int exit_code_ = -1;  // once it has ended
    ino_t marked_snapshot_ = 0;
};

// Runs targplus to its end (for options it refuses, or a place it will not
// take) with TARGPLUS=socket: its output and exit code.
PipedRun run_board_server(const std::filesystem::path& folder, const std::vector<std::string>& args,
                          const std::filesystem::path& socket, std::chrono::milliseconds deadline = default_deadline);

}  // namespace seq::test
