// A reader thread drains the pseudo-terminal's master side as soon as the
// program writes, so the screen model is always current and a cursor
// position request is answered even while the test is busy elsewhere.
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/child_launch.h"
#include "tests/support/input_wait.h"
#include "tests/support/screen_model.h"

namespace seq::test {

using Clock = std::chrono::steady_clock;

namespace {

// How long the screen must stay unchanged after the program ended before
// wait_for_exit stops waiting for the end of output. Only used when some
// process the program left behind still holds the terminal open.
constexpr auto kQuietAfterExit = 300ms;
// Upper bound for one sleep while polling for the child's end.
constexpr auto kPollStep = 5ms;
// Between two looks at what the program's processes are doing.
constexpr auto kReadingPollStep = 2ms;
// How long typed keys may wait for the program to read them.
constexpr auto kTypeDeadline = default_deadline;
// The terminal's own answers are short; a program that asked reads them.
constexpr auto kReplyDeadline = 1s;

// False when the program did not take the bytes within `deadline` (it is
// not reading its input) or the terminal is gone.
bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            if (Clock::now() >= until) return false;
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 20);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

std::string join_rows(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
        if (&row != &rows.front()) text += '\n';
        text += row;
    }
    return text;
}

// The text as lines (rows without their trailing blanks, joined by line
// ends) or as cells (rows at full width), so that a prompt that ends in a
// blank is found as well as a text that runs over several rows.
bool shows(const std::vector<std::string>& rows, std::string_view text, int columns) {
    if (join_rows(rows).find(text) != std::string::npos) return true;
    std::string cells;
    for (const std::string& row : rows) {
        cells += row;
        // Width in characters: UTF-8 continuation bytes take no cell.
        int width = 0;
        for (char c : row) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (width < columns) cells.append(static_cast<size_t>(columns - width), ' ');
        cells += '\n';
    }
    return cells.find(text) != std::string::npos;
}

}  // namespace

struct PtySession::Impl {
    Impl(int rows, int width) : columns(width), screen(rows, width) {}

    int columns;
    pid_t pid = -1;
    int master = -1;
    int wake[2] = {-1, -1};  // written by the destructor to stop the reader
    std::thread reader;

    std::mutex write_mutex;  // keeps typed keys and terminal answers whole

    mutable std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    ScreenModel screen;
    std::string raw;
    mutable std::string raw_snapshot;
    bool output_ended = false;
    Clock::time_point last_output = Clock::now();
    bool exited = false;
    Clock::time_point exited_at;
    int status = -1;

    void read_loop();
    bool read_chunk_locked();
    bool reap();
};

// Takes in one chunk of what is there; false once the terminal has no
// writer left. One chunk at a time, so that a program writing without pause
// does not keep the test from looking at the screen.
bool PtySession::Impl::read_chunk_locked() {
    char buffer[65536];
    ssize_t n;
    do {
        n = read(master, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // EIO: every slave side is closed
    std::string_view chunk(buffer, static_cast<size_t>(n));
    raw.append(chunk);
    screen.feed(chunk);
    last_output = Clock::now();
    std::string replies = screen.take_replies();
    if (!replies.empty()) {
        std::lock_guard w(write_mutex);
        write_all(master, replies, kReplyDeadline);
    }
    return true;
}

void PtySession::Impl::read_loop() {
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return;
        if (fds[0].revents) {
            std::lock_guard lock(mutex);
            bool open = read_chunk_locked();
            if (!open) output_ended = true;
            changed.notify_all();
            if (!open) return;
        }
    }
    std::lock_guard lock(mutex);
    output_ended = true;
    changed.notify_all();
}

// The ended child is not reaped here, only looked at: its pid, and so the id
// of the process group the destructor kills, cannot go to another process
// until the destructor reaps it.
bool PtySession::Impl::reap() {
    if (exited) return true;
    siginfo_t info{};
    int got;
    do {
        got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != 0 || info.si_pid != pid) return false;
    exited = true;
    exited_at = Clock::now();
    status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

PtySession::PtySession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<PtySession> PtySession::start(const std::filesystem::path& program,
                                              const LaunchOptions& options) {
    ChildLaunch launch(program, options, {{"TERM", "xterm"}});
    auto impl = std::make_unique<Impl>(options.rows, options.columns);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(impl->wake, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return nullptr;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // forkpty gives the child a new session with the terminal as its
    // controlling terminal and as standard input, output and error.
    pid_t pid = forkpty(&impl->master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return nullptr;
    }
    if (pid == 0) {
        close(report[0]);
        launch.exec_in_child(report[1]);
    }
    close(report[1]);
    impl->pid = pid;
    fcntl(impl->master, F_SETFD, FD_CLOEXEC);
    fcntl(impl->master, F_SETFL, fcntl(impl->master, F_GETFL) | O_NONBLOCK);
    if (int error = read_exec_report(report[0])) {
        std::string where = options.cwd.empty() ? "" : " in " + options.cwd.string();
        ADD_FAILURE() << exec_failure_text(launch.program_path() + where, error);
    }
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->read_loop(); });
    return std::unique_ptr<PtySession>(new PtySession(std::move(impl)));
}

PtySession::~PtySession() {
    Impl& s = *impl_;
    // The whole group: a program may have started others (the command
    // interpreter, the viewer) that would otherwise outlive the test.
    kill(-s.pid, SIGKILL);
    int st;
    while (waitpid(s.pid, &st, 0) < 0 && errno == EINTR) {
    }
    char stop = 1;
    ssize_t ignored = write(s.wake[1], &stop, 1);
    (void)ignored;
    if (s.reader.joinable()) s.reader.join();
    close(s.wake[0]);
    close(s.wake[1]);
    close(s.master);
}

void PtySession::type(std::string_view bytes) {
    bool taken;
    {
        std::lock_guard w(impl_->write_mutex);
        taken = write_all(impl_->master, bytes, kTypeDeadline);
    }
    if (!taken) {
        std::lock_guard lock(impl_->mutex);
        // After the end the keys are simply lost, as on a real terminal.
        if (!impl_->output_ended)
            ADD_FAILURE() << "the program did not read the typed keys within "
                          << kTypeDeadline.count() << " s";
    }
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    std::unique_lock lock(impl_->mutex);
    for (;;) {
        if (shows(impl_->screen.rows(), text, impl_->columns)) return true;
        // Nothing more can appear once the terminal has no writer left.
        if (impl_->output_ended || Clock::now() >= until) return false;
        impl_->changed.wait_until(lock, until);
    }
}

bool PtySession::wait_until_reading(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        if (foreground_waits_for_input(impl_->master)) return true;
        std::unique_lock lock(impl_->mutex);
        if (impl_->output_ended || Clock::now() >= until) return false;
        // Keep polling even when nothing is written: going to sleep in a
        // read shows on no screen.
        impl_->changed.wait_until(lock, std::min(until, Clock::now() + kReadingPollStep));
    }
}

bool PtySession::wait_for_exit(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    std::unique_lock lock(impl_->mutex);
    while (!impl_->reap()) {
        if (Clock::now() >= until) return false;
        impl_->changed.wait_until(lock, std::min(until, Clock::now() + kPollStep));
    }
    // The program has ended; let the reader take in the last of its output
    // so that the screen is final.
    while (!impl_->output_ended) {
        auto quiet_end = std::max(impl_->last_output, impl_->exited_at) + kQuietAfterExit;
        if (Clock::now() >= quiet_end || Clock::now() >= until) break;
        impl_->changed.wait_until(lock, std::min(until, quiet_end));
    }
    return true;
}

int PtySession::pid() const { return impl_->pid; }

bool PtySession::in_line_mode() const {
    termios mode{};
    if (tcgetattr(impl_->master, &mode) != 0) return false;
    return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

void PtySession::set_line_mode() {
    termios mode{};
    if (tcgetattr(impl_->master, &mode) != 0) return;
    mode.c_lflag |= ICANON | ECHO;
    tcsetattr(impl_->master, TCSANOW, &mode);
}

int PtySession::exit_code() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->reap() ? impl_->status : -1;
}

std::vector<std::string> PtySession::screen_rows() {
    std::lock_guard lock(impl_->mutex);
    return impl_->screen.rows();
}

std::string PtySession::screen_text() {
    return join_rows(screen_rows());
}

int PtySession::cursor_row() {
    std::lock_guard lock(impl_->mutex);
    return impl_->screen.cursor_row();
}

int PtySession::cursor_column() {
    std::lock_guard lock(impl_->mutex);
    return impl_->screen.cursor_column();
}

const std::string& PtySession::raw_output() const {
    std::lock_guard lock(impl_->mutex);
    impl_->raw_snapshot = impl_->raw;
    return impl_->raw_snapshot;
}

std::vector<std::string> expected_screen(std::vector<std::string> rows, int total_rows) {
    if (static_cast<int>(rows.size()) < total_rows) rows.resize(static_cast<size_t>(total_rows));
    return rows;
}

}  // namespace seq::test
