// The program on pipes: input written as the program takes it (so a large
// input cannot dead-lock against unread output), output read until the end.
#include "tests/support/piped_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/child_launch.h"

namespace seq::test {
namespace {

using Clock = std::chrono::steady_clock;

// After the program ended, how long a process it left behind may keep the
// output pipe open before it is killed.
constexpr auto kLingerAfterExit = 2s;

// The status of the ended child, 128 + signal for a signal; -1 while it
// runs. The child is not reaped: while it is left unreaped its pid, and so
// the id of its process group, cannot go to another process, so killing the
// group afterwards can never hit another test's program.
int wait_status(pid_t pid, bool block) {
    siginfo_t info{};
    int got;
    do {
        got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (got < 0 && errno == EINTR);
    if (got != 0 || info.si_pid != pid) return -1;
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Writing to a program that has stopped reading raises SIGPIPE; it is held
// back for this thread while we write, and a pending one is taken away.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeBlocked() {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t old_;
};

}  // namespace

PipedRun run_piped(const std::filesystem::path& program, const LaunchOptions& options,
                   std::string_view input, std::chrono::milliseconds deadline) {
    PipedRun run;
    ChildLaunch launch(program, options);
    int in[2], out[2], report[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    SigpipeBlocked sigpipe_blocked;
    pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, so that a deadline kills everything it started.
        setpgid(0, 0);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        launch.exec_in_child(report[1]);
    }
    setpgid(pid, pid);  // whichever of the two runs first
    close(in[0]);
    close(out[1]);
    close(report[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(in[1]);
        close(out[0]);
        close(report[0]);
        return run;
    }
    if (int error = read_exec_report(report[0]))
        ADD_FAILURE() << exec_failure_text(launch.program_path(), error);

    int to_child = in[1];
    int from_child = out[0];
    fcntl(to_child, F_SETFL, O_NONBLOCK);
    fcntl(from_child, F_SETFL, O_NONBLOCK);
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }

    const auto until = Clock::now() + deadline;
    auto kill_at = until;
    bool killed = false;
    char buffer[65536];
    while (from_child >= 0) {
        if (run.exit_code < 0) {
            run.exit_code = wait_status(pid, false);
            if (run.exit_code >= 0) kill_at = std::min(until, Clock::now() + kLingerAfterExit);
        }
        auto now = Clock::now();
        if (now >= kill_at) {
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd fds[2] = {{from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
        // Short slices so that the child's end is noticed while output stays open.
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - now);
        int timeout = static_cast<int>(std::clamp<long long>(slice.count(), 1, 50));
        int ready = poll(fds, to_child >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child, input.data(), input.size());
            if (n > 0) input.remove_prefix(static_cast<size_t>(n));
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
                close(to_child);
                to_child = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(from_child, buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(from_child);
                from_child = -1;
            }
        }
    }
    if (to_child >= 0) close(to_child);
    if (from_child >= 0) close(from_child);
    // Output has ended but the program may still run.
    while (run.exit_code < 0) {
        run.exit_code = wait_status(pid, killed);
        if (run.exit_code < 0 && Clock::now() >= until) {
            kill(-pid, SIGKILL);
            killed = true;
        } else if (run.exit_code < 0) {
            poll(nullptr, 0, 5);
        }
    }
    // Whatever it started and left running goes with it, before the child
    // itself is reaped.
    if (!killed) kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return run;
}

}  // namespace seq::test
