/*
 * Starts a targplus process for a test and reads back what it did from its log, exit code and
 * snapshot PNG. Whatever depends on the other process is polled against a steady-clock deadline,
 * so a hang ends the wait and not the whole test run. The environment is set first, then the child
 * is spawned, then its socket is probed, and the pid is kept until the child has been reaped. Of
 * the two client-side helpers, one forwards device calls and records them, the other sends bytes
 * with no protocol in between.
 */
#include "board_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; the spawn hands it on, so variables set with
// setenv reach the child.
extern char** environ;

namespace seq::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

pid_t spawn_targplus(const std::vector<std::string>& options, const fs::path& log) {
    std::vector<std::string> args{program("targplus").string()};
    args.insert(args.end(), options.begin(), options.end());
    // argv points into the strings of args, so args must be complete by now: a later insertion
    // could move them and leave dangling pointers.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order, so the log must be descriptor 1 before 2 is made a copy of it.
    // O_APPEND keeps what an earlier child wrote to the same log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    return pid;
}

// The exit code of the child once it has ended, or -1 at the deadline.
int wait_for_end(pid_t pid, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal counts as 128 plus its number, so SIGKILL (9) gives 137 and -1
        // stays free for "no end seen".
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || Clock::now() > until) return -1;
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace

bool wait_for_socket(const fs::path& path, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    // Connecting is the test because the socket file can exist before anyone listens on it. A
    // deadline of zero makes no attempt at all.
    while (Clock::now() < until) {
        if (connect_unix(path.string())) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

Targplus::Targplus(const TempDir& dir, std::vector<std::string> options, SocketPlace place)
    : socket_(dir / (place == SocketPlace::runtime_directory ? "TARGPLUS" : "socket")),
      snapshot_(dir / "screen.png"),
      log_(dir / "targplus.log") {
    if (place == SocketPlace::runtime_directory) {
        // A TARGPLUS left by an earlier board in this process would be inherited too. Neither
        // variable is put back when the object goes.
        unsetenv("TARGPLUS");
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    } else {
        setenv("TARGPLUS", socket_.c_str(), 1);
    }
    options.push_back("--snapshot");
    options.push_back(snapshot_.string());
    pid_ = spawn_targplus(options, log_);
    // If the spawn failed, pid_ is -1 and the ten-second probe is skipped.
    ready_ = pid_ > 0 && wait_for_socket(socket_);
    if (!ready_) ADD_FAILURE() << "targplus did not come up; its log:\n" << log();
}

Targplus::~Targplus() {
    // kill with pid -1 would signal every process the user may signal, so a board that never
    // started or was already stopped must not get that far.
    if (pid_ <= 0) return;
    if (stop(SIGTERM) < 0) {
        kill(pid_, SIGKILL);
        wait_for_end(pid_, 10s);
    }
}

std::string Targplus::log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Targplus::wait_for_log(const std::string& text, int times, std::chrono::milliseconds deadline) const {
    const auto until = Clock::now() + deadline;
    for (;;) {
        const std::string now = log();
        int found = 0;
        // The search resumes one character after each hit, so overlapping hits count: "aa" is
        // found twice in "aaa".
        for (std::size_t at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
        if (found >= times) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
}

int Targplus::stop(int signal, std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    const int code = wait_for_end(pid_, deadline);
    // Once reaped, the pid may be reused by the system and must be forgotten. After a timeout it
    // is kept, so the destructor can still kill the child.
    if (code >= 0) pid_ = -1;
    return code;
}

TargplusRun run_targplus(const TempDir& dir, const std::vector<std::string>& options,
                         const std::string& socket_path) {
    setenv("TARGPLUS", socket_path.c_str(), 1);
    const fs::path log = dir / "run.log";
    // The spawn appends to its log, so output of an earlier run in this folder would otherwise be
    // returned again.
    fs::remove(log);
    TargplusRun run;
    const pid_t pid = spawn_targplus(options, log);
    if (pid <= 0) return run;
    run.exit_code = wait_for_end(pid, 10s);
    // A hung child is killed and reaped, but the 137 from that second wait is dropped: exit_code
    // stays -1 and the caller can tell a hang from a refusal.
    if (run.exit_code < 0) {
        kill(pid, SIGKILL);
        wait_for_end(pid, 10s);
    }
    run.output = read_file(log);
    return run;
}

std::optional<Picture> read_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spng_ctx* ctx = spng_ctx_new(0);
    if (ctx == nullptr) return std::nullopt;
    std::optional<Picture> picture;
    spng_ihdr ihdr{};
    std::size_t size = 0;
    // Each step needs the one before it, and bytes must outlive ctx, which reads from that buffer.
    // A file that cannot be decoded gives an empty result, not a test failure, so callers can
    // poll.
    if (spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
        std::vector<std::uint8_t> rgb(size);
        if (spng_decode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0) == 0) {
            Picture p;
            p.width = static_cast<int>(ihdr.width);
            p.height = static_cast<int>(ihdr.height);
            // Three bytes make a pixel and rows are not padded: a 4 x 2 picture decodes to 24
            // bytes and gives 8 pixels.
            for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) p.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
            picture = std::move(p);
        }
    }
    spng_ctx_free(ctx);
    return picture;
}

std::optional<Picture> wait_for_picture(const fs::path& path, const std::function<bool(const Picture&)>& good,
                                        std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    std::optional<Picture> last;
    for (;;) {
        if (auto picture = read_png(path)) {
            last = std::move(picture);
            if (good(*last)) return last;
        }
        // The picture returned here was refused by good, so callers must check its content again.
        if (Clock::now() > until) return last;
        std::this_thread::sleep_for(5ms);
    }
}

std::string describe(const Picture& picture) {
    std::ostringstream out;
    out << picture.width << " x " << picture.height << ", top row first:\n";
    // Larger pictures are cut to their top left 16 by 16 pixels; the first line still gives the
    // full size.
    for (int y = 0; y < picture.height && y < 16; ++y) {
        for (int x = 0; x < picture.width && x < 16; ++x) {
            const Rgb c = picture.at(x, y);
            char cell[16];
            std::snprintf(cell, sizeof cell, "%02x%02x%02x ", c.r, c.g, c.b);
            out << cell;
        }
        out << '\n';
    }
    return out.str();
}

bool RecordingTransport::open() {
    // The inner call comes first in each of these methods, so the record holds its result and
    // failed calls are recorded as well.
    const bool ok = inner_->open();
    calls.push_back({RecordedCall::Op::open, {}, {}, 0, ok});
    return ok;
}

bool RecordingTransport::get_device_info(std::uint16_t& info) {
    const bool ok = inner_->get_device_info(info);
    calls.push_back({RecordedCall::Op::get_info, {}, {}, info, ok});
    return ok;
}

bool RecordingTransport::set_device_info(std::uint16_t info) {
    const bool ok = inner_->set_device_info(info);
    calls.push_back({RecordedCall::Op::set_info, {}, {}, info, ok});
    return ok;
}

bool RecordingTransport::send_control(std::span<const std::uint8_t, control_block_size> block,
                                      std::span<const std::uint8_t> data) {
    const bool ok = inner_->send_control(block, data);
    calls.push_back({RecordedCall::Op::send_control, {block.begin(), block.end()}, {data.begin(), data.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::receive_control(std::span<const std::uint8_t, control_block_size> block,
                                         std::span<std::uint8_t> data) {
    // The data is copied after the call, when the inner transport has had its chance to fill the
    // buffer.
    const bool ok = inner_->receive_control(block, data);
    calls.push_back(
        {RecordedCall::Op::receive_control, {block.begin(), block.end()}, {data.begin(), data.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::write(std::span<const std::uint8_t> bytes) {
    const bool ok = inner_->write(bytes);
    calls.push_back({RecordedCall::Op::write, {}, {bytes.begin(), bytes.end()}, 0, ok});
    return ok;
}

bool RecordingTransport::close() {
    const bool ok = inner_->close();
    calls.push_back({RecordedCall::Op::close, {}, {}, 0, ok});
    return ok;
}

RawClient::RawClient(const fs::path& socket) : fd_(connect_unix(socket.string())) {}

bool RawClient::send(const std::vector<std::uint8_t>& bytes) { return send_all(fd_.get(), bytes) == Io::ok; }

bool RawClient::wait_for_close(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_.get(), POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buffer[4096];
        const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, 0);
        // Zero is an orderly end; ECONNRESET can come instead when the peer closed with our bytes
        // still unread. Anything received before that is discarded.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
}

std::vector<std::uint8_t> frame(std::uint8_t type, std::uint32_t length, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes(8 + payload.size());
    bytes[0] = type;
    // The length goes in low byte first and is not compared with the payload, so a header can
    // promise bytes that do not follow: 70000 becomes 70 11 01 00 in hex.
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

}  // namespace seq::test
