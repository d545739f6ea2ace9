/*
 * Runs targplus as a child process whose socket, snapshot and log share one folder, and lets a
 * test query it and collect its last picture. The constructor forks, checks that the exec worked,
 * then polls the log until the monitor's port appears; frames_counted uses that port over HTTP.
 * final_screen ends the process before reading the snapshot, so frames have to be counted earlier.
 * Startup problems are recorded as test failures, not thrown.
 */
#include "board_under_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "child_launch.h"
#include "pty_session.h"

namespace seq::test {

namespace {

using Clock = std::chrono::steady_clock;

// The condition is tested before the deadline, so one that already holds succeeds even with no
// time left. It may run many times, and both callers rely on its side effects.
template <typename Ready>
bool wait_until(Ready ready, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (!ready()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// targplus logs "monitor at http://127.0.0.1:PORT/" once both its socket
// and its monitor serve.
int monitor_port(const std::string& log) {
    static const std::string marker = "monitor at http://127.0.0.1:";
    const std::size_t at = log.find(marker);
    // The closing slash shows that the port is complete: a half-written line ending in "54" of
    // "54321/" would otherwise be read as port 54. Zero means not announced yet.
    if (at == std::string::npos || log.find('/', at + marker.size()) == std::string::npos) return 0;
    return std::atoi(log.c_str() + at + marker.size());
}

}  // namespace

BoardUnderTest::BoardUnderTest(const std::filesystem::path& folder, int width, int height, int bits)
    : socket_(folder / "board.sock"), snapshot_(folder / "board.png"), log_(folder / "board.log") {
    LaunchOptions options;
    options.cwd = folder;
    // Port 0 lets the system pick a free port, which is why the real one has to come from the log.
    options.args = {"--width", std::to_string(width), "--height", std::to_string(height),
                    "--bits", std::to_string(bits), "--snapshot", snapshot_.string(),
                    "--http", "127.0.0.1:0"};
    options.env["TARGPLUS"] = socket_.string();
    const ChildLaunch launch(program("targplus"), options);
    // O_TRUNC removes any earlier run's port line, which the polling below would otherwise find.
    // The descriptors dup2 makes in the child do not inherit O_CLOEXEC, so its output survives the
    // exec.
    const int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int report[2];
    if (log_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot prepare targplus";
        if (log_fd >= 0) ::close(log_fd);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        launch.exec_in_child(report[1]);
    }
    ::close(log_fd);
    ::close(report[1]);
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed";
        ::close(report[0]);
        return;
    }
    // The parent has closed its write end by now, so a successful exec, which closes the child's
    // copy, leaves the pipe at end of file.
    if (const int error = read_exec_report(report[0])) {
        ADD_FAILURE() << exec_failure_text(launch.program_path(), error);
        waitpid(pid_, nullptr, 0);
        // Keeps stop() from signalling a process that has already been reaped.
        pid_ = -1;
        return;
    }
    wait_until([this] { return (port_ = monitor_port(log())) > 0; }, 10s);
    if (!ready()) ADD_FAILURE() << "targplus did not come up; its log:\n" << log();
}

BoardUnderTest::~BoardUnderTest() { stop(); }

bool BoardUnderTest::stop() {
    // Also makes a second call harmless, such as the destructor's after final_screen, and keeps 0
    // or -1 from reaching kill, where they address whole groups of processes.
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so polling continues until it is
    // reaped and status is filled in.
    const bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10s);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<long> BoardUnderTest::frames_counted() const {
    if (!ready()) return std::nullopt;
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto answer = client.Get("/status");
    if (!answer || answer->status != 200) return std::nullopt;
    static const std::string key = "\"frames\":";
    const std::size_t at = answer->body.find(key);
    if (at == std::string::npos) return std::nullopt;
    // strtol stops at the first character after the digits, so "frames":12, gives 12.
    return std::strtol(answer->body.c_str() + at + key.size(), nullptr, 10);
}

std::optional<Picture> BoardUnderTest::final_screen() {
    // The board writes its snapshot on a thread of its own after each
    // client; at its end it writes whatever is still pending, so the file
    // is final once the process has ended.
    if (!stop()) ADD_FAILURE() << "targplus did not end cleanly; its log:\n" << log();
    if (!std::filesystem::exists(snapshot_)) return std::nullopt;
    return read_png(snapshot_);
}

std::string BoardUnderTest::log() const { return read_file(log_); }

}  // namespace seq::test
