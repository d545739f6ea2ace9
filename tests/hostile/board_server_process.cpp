/*
 * Runs targplus as a child process in a folder the caller picks and waits until its socket accepts
 * a connection. The constructor forks and execs; the other methods share the child's pid and a
 * flag that says its exit status has been collected. Once that flag is set no more signals go out,
 * since the system may give the pid to another process.
 */
#include "board_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_launch.h"
#include "pty_session.h"

namespace seq::test {

namespace {

using Clock = std::chrono::steady_clock;

bool connects(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Polls at a short interval until `done` or the deadline: a wait for a
// condition, not a fixed sleep.
template <typename Done>
bool poll_until(Done done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

bool wait_until_connectable(const std::filesystem::path& path, std::chrono::milliseconds deadline) {
    return poll_until([&] { return connects(path); }, deadline);
}

BoardServerProcess::BoardServerProcess(const std::filesystem::path& folder, std::vector<std::string> options)
    : socket_(folder / "board.sock"), log_(folder / "targplus.log") {
    LaunchOptions launch;
    launch.args = std::move(options);
    launch.cwd = folder;
    launch.env["TARGPLUS"] = socket_.string();
    ChildLaunch child(program("targplus"), launch);

    const int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int report[2];
    if (log_fd < 0 || ::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(report[0]);
        ::dup2(log_fd, STDERR_FILENO);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        child.exec_in_child(report[1]);
    }
    ::close(log_fd);
    ::close(report[1]);
    if (pid_ < 0) {
        ::close(report[0]);
        return;
    }
    // A failed start leaves ready_ false but pid_ set, so the destructor still reaps the child.
    if (read_exec_report(report[0]) != 0) return;
    ready_ = wait_until_connectable(socket_, 10s);
}

BoardServerProcess::~BoardServerProcess() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A waitpid error also counts as ended, so it neither uses up the 10 seconds nor leads to
    // SIGKILL.
    bool ended = poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; }, 10s);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
}

int BoardServerProcess::stop(std::chrono::milliseconds deadline) {
    if (pid_ <= 0 || reaped_) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // On a timeout reaped_ stays false, so the destructor signals the server again and can still
    // kill it.
    if (!poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, deadline)) return -1;
    reaped_ = true;
    // A server ended by a signal gives 128 plus the signal's number, as in shells: SIGTERM, 15,
    // gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BoardServerProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    // Zero means the child has not ended. An ended child is reaped by this call, so a later stop()
    // returns -1 and not the exit code.
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    reaped_ = true;
    return false;
}

std::string BoardServerProcess::log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long BoardServerProcess::resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    // The number follows the six characters of "VmRSS:"; stol skips the blanks before it and stops
    // at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace seq::test
