/*
 * Runs a targplus server as a child process for a test and follows it through the files it leaves
 * in the test's folder. The constructor forks and execs the server, with its output going to a log
 * file. After that the class polls the file system for the socket and for a changed snapshot
 * inode, which it decodes into RGB bytes. Call mark_snapshot before the client whose picture is
 * wanted, then wait_for_new_snapshot.
 */
#include "board_process.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "child_launch.h"
#include "pty_session.h"

namespace seq::test {

namespace {

using Clock = std::chrono::steady_clock;

// Polls `ready` every few milliseconds until it holds or the deadline passes.
template <typename Ready>
bool wait_until(Ready ready, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    // The condition is tested before the clock, so even a zero deadline gives it one chance.
    while (!ready()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Gives 0 when the file cannot be examined, which the snapshot wait takes as "no picture yet".
ino_t inode_of(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

std::optional<RgbPicture> read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Three bytes a pixel without row padding: a 4 by 2 picture takes 24 bytes.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

BoardProcess::BoardProcess(const std::filesystem::path& folder, int width, int height, int bits)
    : socket_(folder / "board.sock"), snapshot_(folder / "board.png"), log_(folder / "board.log") {
    LaunchOptions options;
    options.cwd = folder;
    options.args = {"--width", std::to_string(width), "--height", std::to_string(height),
                    "--bits",  std::to_string(bits),  "--snapshot", snapshot_.string()};
    options.env["TARGPLUS"] = socket_.string();
    ChildLaunch launch(program("targplus"), options);
    int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int report[2];
    // Close-on-exec lets a successful exec close the child's write end; the parent closes its own
    // copy below, so the pipe can reach end of file.
    if (log_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot prepare targplus";
        if (log_fd >= 0) ::close(log_fd);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so they stay open in the server
        // while log_fd itself closes.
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
    if (int error = read_exec_report(report[0])) {
        ADD_FAILURE() << exec_failure_text(launch.program_path(), error);
        // Reaps the child that never became the server; the -1 then keeps the destructor from
        // signalling that pid.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

BoardProcess::~BoardProcess() {
    // Also keeps -1 away from kill, where it would address every process the test may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // With WNOHANG waitpid returns 0 while the server runs and its pid once it has ended, which
    // also reaps it.
    bool ended = wait_until([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s);
    if (!ended) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool BoardProcess::wait_until_listening(std::chrono::milliseconds deadline) {
    return wait_until(
        [this] {
            struct stat st {};
            return ::stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        },
        deadline);
}

void BoardProcess::mark_snapshot() { marked_inode_ = inode_of(snapshot_); }

// The snapshot is renamed into place whole, so a new inode is a new picture.
std::optional<RgbPicture> BoardProcess::wait_for_new_snapshot(std::chrono::milliseconds deadline) {
    ino_t marked = marked_inode_;
    if (!wait_until([&] { ino_t now = inode_of(snapshot_); return now != 0 && now != marked; }, deadline))
        return std::nullopt;
    // Moves the mark on, so a second wait without mark_snapshot does not return this same picture.
    marked_inode_ = inode_of(snapshot_);
    return read_png(snapshot_);
}

std::string BoardProcess::log() const { return read_file(log_); }

}  // namespace seq::test
