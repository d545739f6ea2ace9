#include "tests/support/targplus_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/child_launch.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"

namespace seq::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Polls `ready` every few milliseconds until it holds or the deadline has
// passed; it is asked at least once, also for a deadline of 0.
template <typename Ready>
bool wait_until(Ready ready, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (!ready()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The exit status of a child that has ended, 128 + signal for a signal;
// -1 while it runs.
int reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string quiet_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// targplus logs "monitor at http://HOST:PORT/" once its monitor serves;
// the port follows the host's last colon (an IPv6 host is bracketed).
int monitor_port_in(const std::string& log) {
    static const std::string marker = "monitor at http://";
    const std::size_t start = log.find(marker);
    if (start == std::string::npos) return 0;
    const std::size_t end = log.find('/', start + marker.size());
    if (end == std::string::npos) return 0;
    const std::size_t colon = log.rfind(':', end);
    if (colon == std::string::npos || colon < start + marker.size()) return 0;
    return std::atoi(log.c_str() + colon + 1);
}

// The token after "?token=" in the same line, up to its first blank; or,
// when the log names the file that holds the address (its standard error
// is no terminal), the token in that file.
std::string monitor_token_in(const std::string& log) {
    static const std::string marker = "monitor at http://";
    static const std::string in_file = "the address with its token is in ";
    const std::size_t start = log.find(marker);
    if (start == std::string::npos) return {};
    const std::size_t line_end = log.find('\n', start);
    const std::string line = log.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    std::string address = line;
    if (const std::size_t named = line.find(in_file); named != std::string::npos)
        address = quiet_read(line.substr(named + in_file.size()));
    const std::size_t at = address.find("?token=");
    if (at == std::string::npos) return {};
    const std::size_t begin = at + 7;
    const std::size_t end = address.find_first_of(" \n", begin);
    return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Seconds as targplus reads them: 300 ms is "0.3".
std::string seconds_text(std::chrono::milliseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000.0);
    return text;
}

ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

BoardServer::BoardServer(const fs::path& folder, BoardServerOptions options)
    : socket_(folder / (options.socket_place == SocketPlace::runtime_directory ? "TARGPLUS" : "board.sock")),
      snapshot_(options.snapshot ? folder / "board.png" : fs::path()),
      log_(folder / "board.log") {
    LaunchOptions launch_options;
    launch_options.cwd = folder;
    std::vector<std::string>& args = launch_options.args;
    if (options.width > 0) args.insert(args.end(), {"--width", std::to_string(options.width)});
    if (options.height > 0) args.insert(args.end(), {"--height", std::to_string(options.height)});
    if (options.bits > 0) args.insert(args.end(), {"--bits", std::to_string(options.bits)});
    if (options.snapshot) args.insert(args.end(), {"--snapshot", snapshot_.string()});
    if (options.monitor) args.insert(args.end(), {"--http", "127.0.0.1:0"});
    if (options.idle_timeout.count() > 0) args.insert(args.end(), {"--idle-timeout", seconds_text(options.idle_timeout)});
    args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());

    if (options.socket_place == SocketPlace::runtime_directory) {
        launch_options.unset_env = {"TARGPLUS"};
        launch_options.env["XDG_RUNTIME_DIR"] = folder.string();
        unsetenv("TARGPLUS");
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    } else {
        launch_options.env["TARGPLUS"] = socket_.string();
        setenv("TARGPLUS", socket_.c_str(), 1);
    }

    const ChildLaunch launch(program("targplus"), launch_options);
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
    if (const int error = read_exec_report(report[0])) {
        ADD_FAILURE() << exec_failure_text(launch.program_path(), error);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    ready_ = wait_until_serving(options.monitor, default_deadline);
    if (!ready_) ADD_FAILURE() << "targplus did not come up; its log:\n" << log();
}

// targplus logs "listening at" once its socket takes connections and its
// monitor (if any) serves, and the monitor's line right after. Waiting for
// the log rather than connecting to try leaves the board without a client
// it did not ask for, and so without a snapshot or a session of its own.
bool BoardServer::wait_until_serving(bool with_monitor, std::chrono::milliseconds deadline) {
    int ended = -1;
    const bool serving = wait_until(
        [&] {
            const std::string now = log();
            if (now.find("listening at ") != std::string::npos && (!with_monitor || monitor_port_in(now) > 0))
                return true;
            ended = reap(pid_);
            return ended >= 0;
        },
        deadline);
    if (ended >= 0) {
        pid_ = -1;
        exit_code_ = ended;
        return false;
    }
    if (!serving) return false;
    struct stat st {};
    return ::lstat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

BoardServer::~BoardServer() {
    if (pid_ <= 0) return;
    if (stop(SIGTERM) < 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool BoardServer::running() {
    if (pid_ <= 0) return false;
    const int code = reap(pid_);
    if (code < 0) return true;
    pid_ = -1;
    exit_code_ = code;
    return false;
}

long BoardServer::resident_kib() const {
    if (pid_ <= 0) return -1;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string BoardServer::log() const { return quiet_read(log_); }

int BoardServer::log_count(const std::string& text) const { return static_cast<int>(count_of(log(), text)); }

bool BoardServer::wait_for_log(const std::string& text, int times, std::chrono::milliseconds deadline) const {
    return wait_until([&] { return count_of(log(), text) >= static_cast<std::size_t>(times); }, deadline);
}

int BoardServer::monitor_port(std::chrono::milliseconds deadline) const {
    int port = 0;
    wait_until([&] { return (port = monitor_port_in(log())) > 0; }, deadline);
    return port;
}

std::string BoardServer::monitor_token() const { return monitor_token_in(log()); }

std::optional<std::string> BoardServer::monitor_status() const {
    const int port = monitor_port(0ms);
    if (port <= 0) return std::nullopt;
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto answer = client.Get("/status?token=" + monitor_token());
    if (!answer || answer->status != 200) return std::nullopt;
    return answer->body;
}

std::optional<long> BoardServer::frames_counted() const {
    const auto status = monitor_status();
    if (!status) return std::nullopt;
    static const std::string key = "\"frames\":";
    const std::size_t at = status->find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(status->c_str() + at + key.size(), nullptr, 10);
}

std::optional<RgbPicture> BoardServer::wait_for_snapshot(const std::function<bool(const RgbPicture&)>& good,
                                                         std::chrono::milliseconds deadline) const {
    std::optional<RgbPicture> last;
    wait_until(
        [&] {
            auto picture = read_png(snapshot_);
            if (!picture) return false;
            last = std::move(picture);
            return good(*last);
        },
        deadline);
    return last;
}

void BoardServer::mark_snapshot() { marked_snapshot_ = inode_of(snapshot_); }

// The snapshot is renamed into place whole, so a new inode is a new picture.
std::optional<RgbPicture> BoardServer::wait_for_new_snapshot(std::chrono::milliseconds deadline) {
    const ino_t marked = marked_snapshot_;
    if (!wait_until([&] { const ino_t now = inode_of(snapshot_); return now != 0 && now != marked; }, deadline))
        return std::nullopt;
    marked_snapshot_ = inode_of(snapshot_);
    return read_png(snapshot_);
}

int BoardServer::stop(int signal, std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int code = -1;
    wait_until([&] { return (code = reap(pid_)) >= 0; }, deadline);
    if (code >= 0) {
        pid_ = -1;
        exit_code_ = code;
    }
    return code;
}

std::optional<RgbPicture> BoardServer::final_snapshot() {
    // The board writes its snapshot on a thread of its own after each
    // client; at its end it writes whatever is still pending, so the file
    // is final once the process has ended.
    const int code = pid_ > 0 ? stop() : exit_code_;
    if (code != 0) ADD_FAILURE() << "targplus did not end cleanly (" << code << "); its log:\n" << log();
    return read_png(snapshot_);
}

PipedRun run_board_server(const fs::path& folder, const std::vector<std::string>& args, const fs::path& socket,
                          std::chrono::milliseconds deadline) {
    LaunchOptions options;
    options.cwd = folder;
    options.args = args;
    options.env["TARGPLUS"] = socket.string();
    return run_piped(program("targplus"), options, "", deadline);
}

}  // namespace seq::test
