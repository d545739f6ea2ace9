/*
 * Gives the fault tests a small tmpfs that can be filled or turned read-only, and a program that
 * runs in a process group of its own while the test goes on. A SmallFileSystem mounts in its
 * constructor and records either success or the reason against it, so a test asks for that before
 * it uses the disk. A BackgroundRun hands the child its whole input at once and sends its output
 * to a file. Signals then go to the group, and wait_for_exit reaps the child and stores the exit
 * code, which the destructor reads to decide whether to kill.
 */
#include "tests/e2e/faults/fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/child_launch.h"
#include "tests/support/launch_options.h"

namespace seq::test {

namespace fs = std::filesystem;

SmallFileSystem::SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    if (::geteuid() != 0) {
        why_not_ = "not root: cannot mount a small file system";
        return;
    }
    fs::create_directories(at_);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_not_ = std::string("cannot mount tmpfs here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::make_read_only() {
    // A remount sets the flags anew, so the two from the first mount are given again.
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

void SmallFileSystem::fill_leaving(std::size_t keep_free) {
    // Page by page, then byte by byte, until nothing more fits; then give
    // back `keep_free` bytes.
    const fs::path filler = at_ / "FILLER.BIN";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::vector<char> page(4096, 'F');
    // A short write ends this loop too; the single bytes below then use up what is left.
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    while (::write(fd, page.data(), 1) == 1) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (::ftruncate(fd, std::max<off_t>(0, size - static_cast<off_t>(keep_free))) != 0) {
    }
    ::close(fd);
}

BackgroundRun::BackgroundRun(const fs::path& program, const LaunchOptions& options, const std::string& input) {
    static int serial = 0;
    output_ = fs::temp_directory_path() /
              ("fault-run-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".out");
    ChildLaunch child(program, options);
    int in[2];
    int report[2];
    // dup2 clears close-on-exec on its copies, so of these descriptors only the standard streams
    // outlive the exec. Without the flag the child would hold the write end of its own input and
    // never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) return;
    const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::close(report[0]);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        child.exec_in_child(report[1]);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // whichever of the two runs first
    ::close(in[0]);
    ::close(out);
    ::close(report[1]);
    if (pid_ > 0 && read_exec_report(report[0]) != 0) {
        ::waitpid(pid_, nullptr, 0);
        // signal_group, wait_for_exit and the destructor take a pid_ below 1 as nothing to act on.
        pid_ = -1;
    } else if (pid_ <= 0) {
        ::close(report[0]);
    }
    // The answers all at once: a pipe's buffer holds them.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    }
    ::close(in[1]);
}

BackgroundRun::~BackgroundRun() {
    if (pid_ > 0 && exit_code_ < 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove(output_, ignored);
}

void BackgroundRun::signal_group(int signal) {
    if (pid_ > 0) ::kill(-pid_, signal);
}

bool BackgroundRun::wait_for_exit(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return false;
    return eventually(
        [&] {
            // A child can be reaped only once, so later calls answer from the stored code.
            if (exit_code_ >= 0) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // A program ended by SIGINT (2) gives 130.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        deadline);
}

std::string BackgroundRun::output() const {
    std::ifstream in(output_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path test_program(std::string_view name) { return fs::path(SEQ_TESTS_BIN_DIR) / name; }

// The condition is tested before the clock, so it is tried at least once even with a deadline of
// zero.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<std::string> all_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace seq::test
