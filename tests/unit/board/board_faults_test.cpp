// Faults of the kernel, put in through the system-call table, and what
// the user then sees: PICLOAD's message and exit code against a real
// board; the board's one log line, and that it goes on serving, when its
// own calls fail; and that a snapshot that cannot be written leaves no
// picture (an older one would pass for the new one) and no temporary file.
// None of it needs root.
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"
#include "platform/board/server/board_server.h"
#include "platform/board/server/server_socket.h"
#include "platform/board/server/snapshot_writer.h"
#include "platform/sys/calls.h"
#include "platform/sys/files.h"
#include "platform/sys/sockets.h"
#include "tests/e2e/faults/fault_support.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/unit/board/board_test_clients.h"
#include "viewer/picload_run.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sys::Calls;
using sys::real_calls;

constexpr int width = 16;
constexpr int height = 8;
constexpr Rgb first_colour{200, 40, 10};
constexpr Rgb picture_colour{10, 200, 30};

// What the injected calls do; each test sets what it uses before it puts
// its table in.
struct Injected {
    static inline std::atomic<int> interrupts{0};        // connects still to interrupt
    static inline std::atomic<long> bytes_left{0};       // before a send resets, or a write fails
    static inline std::atomic<int> error{0};             // of that write
    static inline std::atomic<int> first_client{-1};     // the board's end of its first client; -2 once closed
    static inline std::atomic<int> receives{0};          // by the board from that client
    static inline std::atomic<int> refuse_accepts_ms{0};          // from the first accept on
    static inline std::atomic<Clock::rep> refuse_accepts_until{0};
    static inline std::atomic<int> accepts_refused{0};
    static inline std::atomic<bool> disk_full{false};    // writes to ordinary files fail
    static inline std::atomic<pid_t> board_to_stop{0};   // stopped once bytes_left have gone out
    static inline std::atomic<Clock::rep> stopped_at{0};

    static inline std::mutex log_mutex;
    static inline std::string log;  // what was written to standard error

    static void reset() {
        interrupts = 0;
        bytes_left = 0;
        error = 0;
        first_client = -1;
        receives = 0;
        refuse_accepts_ms = 0;
        refuse_accepts_until = 0;
        accepts_refused = 0;
        disk_full = false;
        board_to_stop = 0;
        stopped_at = 0;
        std::lock_guard lock(log_mutex);
        log.clear();
    }
    static std::string logged() {
        std::lock_guard lock(log_mutex);
        return log;
    }
    static int count(const std::string& text) {
        const std::string all = logged();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
};

// --- the injected calls ---

ssize_t write_capturing_log(int fd, const void* buffer, size_t count) {
    if (fd != STDERR_FILENO) return real_calls().write(fd, buffer, count);
    std::lock_guard lock(Injected::log_mutex);
    Injected::log.append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
}

// A Unix connect interrupted while it waits for room in the backlog: the
// kernel gives it up, and the socket stays unconnected.
int interrupted_connect(int fd, const sockaddr* address, socklen_t length) {
    if (Injected::interrupts.fetch_sub(1) > 0) {
        errno = EINTR;
        return -1;
    }
    return real_calls().connect(fd, address, length);
}

ssize_t send_five_bytes_at_most(int fd, const void* buffer, size_t count, int flags) {
    return real_calls().send(fd, buffer, std::min<size_t>(count, 5), flags);
}

// The connection resets once bytes_left have gone out: a call that would
// pass that point sends only up to it.
ssize_t send_until_reset(int fd, const void* buffer, size_t count, int flags) {
    const long left = Injected::bytes_left.load();
    if (left <= 0) {
        errno = ECONNRESET;
        return -1;
    }
    const ssize_t sent = real_calls().send(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)), flags);
    if (sent > 0) Injected::bytes_left -= sent;
    return sent;
}

// Once bytes_left have gone out, the board is stopped (SIGSTOP) as a hung
// board would stop, in the middle of whatever the client sends.
ssize_t send_then_stop_the_board(int fd, const void* buffer, size_t count, int flags) {
    const ssize_t sent = real_calls().send(fd, buffer, count, flags);
    if (sent > 0 && (Injected::bytes_left -= sent) <= 0) {
        if (const pid_t board = Injected::board_to_stop.exchange(0); board > 0) {
            ::kill(board, SIGSTOP);
            Injected::stopped_at = Clock::now().time_since_epoch().count();
        }
    }
    return sent;
}

int accept_while_out_of_descriptors(int fd, sockaddr* address, socklen_t* length, int flags) {
    const auto now = Clock::now();
    Clock::rep unset = 0;
    Injected::refuse_accepts_until.compare_exchange_strong(
        unset, (now + std::chrono::milliseconds(Injected::refuse_accepts_ms.load())).time_since_epoch().count());
    if (now.time_since_epoch().count() < Injected::refuse_accepts_until.load()) {
        ++Injected::accepts_refused;
        errno = EMFILE;
        return -1;
    }
    return real_calls().accept4(fd, address, length, flags);
}

int accept_noting_the_first(int fd, sockaddr* address, socklen_t* length, int flags) {
    const int client = real_calls().accept4(fd, address, length, flags);
    int none = -1;
    if (client >= 0) Injected::first_client.compare_exchange_strong(none, client);
    return client;
}

// Forgets the first client as the board closes it, before its number can
// be given to the next one.
int close_forgetting_the_first_client(int fd) {
    int first = fd;
    Injected::first_client.compare_exchange_strong(first, -2);
    return real_calls().close(fd);
}

// The first client's second receive finds the connection reset.
ssize_t receive_reset_the_second_time(int fd, void* buffer, size_t count, int flags) {
    if (fd == Injected::first_client.load() && ++Injected::receives >= 2) {
        errno = ECONNRESET;
        return -1;
    }
    return real_calls().recv(fd, buffer, count, flags);
}

ssize_t send_to_a_gone_first_client(int fd, const void* buffer, size_t count, int flags) {
    if (fd == Injected::first_client.load()) {
        errno = EPIPE;
        return -1;
    }
    return real_calls().send(fd, buffer, count, flags);
}

// Files other than the standard three take bytes_left bytes, then fail
// with `error`.
ssize_t write_failing_part_way(int fd, const void* buffer, size_t count) {
    if (fd <= STDERR_FILENO) return write_capturing_log(fd, buffer, count);
    const long left = Injected::bytes_left.load();
    if (left <= 0) {
        errno = Injected::error.load();
        return -1;
    }
    const ssize_t n = real_calls().write(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)));
    if (n > 0) Injected::bytes_left -= n;
    return n;
}

// Files other than the standard three give bytes_left bytes, then fail
// with `error`, as a bad sector does (sockets are read with recv).
ssize_t read_failing_part_way(int fd, void* buffer, size_t count) {
    if (fd <= STDERR_FILENO) return real_calls().read(fd, buffer, count);
    const long left = Injected::bytes_left.load();
    if (left <= 0) {
        errno = Injected::error.load();
        return -1;
    }
    const ssize_t n = real_calls().read(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)));
    if (n > 0) Injected::bytes_left -= n;
    return n;
}

// While disk_full is set, writes to ordinary files fail as on a full disk.
ssize_t write_on_a_disk_that_fills(int fd, const void* buffer, size_t count) {
    if (fd <= STDERR_FILENO) return write_capturing_log(fd, buffer, count);
    struct stat st{};
    if (Injected::disk_full && real_calls().fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        errno = ENOSPC;
        return -1;
    }
    return real_calls().write(fd, buffer, count);
}

ssize_t write_seven_bytes_at_most(int fd, const void* buffer, size_t count) {
    if (fd <= STDERR_FILENO) return write_capturing_log(fd, buffer, count);
    return real_calls().write(fd, buffer, std::min<size_t>(count, 7));
}

int rename_across_disks(int, const char*, int, const char*) {
    errno = EXDEV;
    return -1;
}

int renameat2_across_disks(int, const char*, int, const char*, unsigned) {
    errno = EXDEV;
    return -1;
}

// A file's close reports a write that the kernel could not finish (as NFS
// does at the close); the descriptor is released all the same. Only the
// picture's file is a regular file that the writer closes.
int close_with_a_delayed_write_error(int fd) {
    struct stat st {};
    const bool regular = real_calls().fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int result = real_calls().close(fd);
    if (!regular) return result;
    errno = EIO;
    return -1;
}

Calls table_with(const std::function<void(Calls&)>& arm) {
    Calls table = real_calls();
    table.write = write_capturing_log;
    arm(table);
    return table;
}

// --- the viewer's side: PICLOAD against a real targplus ---

// PICLOAD FILE, run in this process with its system calls through TABLE.
PicloadOutcome picload_with_calls(const Calls& table, std::string file) {
    char program[] = "picload";
    char* argv[] = {program, file.data(), nullptr};
    sys::ScopedCalls faults(table);
    auto transport = make_socket_transport();
    return run_picload(*transport, 2, argv);
}

struct ClientFault {
    const char* name;
    void (*arm)(Calls&);
    int exit_code;
    const char* message;
    const char* reason;       // after "the board at SOCKET "; "" for none
    const char* board_logs;   // nullptr: nothing of this client
};

const ClientFault client_faults[] = {
    {"InterruptedConnect",
     [](Calls& c) {
         c.connect = interrupted_connect;
         Injected::interrupts = 2;
     },
     0, "", "", nullptr},
    {"ShortSends", [](Calls& c) { c.send = send_five_bytes_at_most; }, 0, "", "", nullptr},
    // Past the opening calls (98 bytes), into the picture's first message.
    {"ResetInTheMiddleOfAMessage",
     [](Calls& c) {
         c.send = send_until_reset;
         Injected::bytes_left = 120;
     },
     255, "TARGA driver not available", "ended the connection (Connection reset by peer)",
     "client dropped: it ended in the middle of a message"},
};

void PrintTo(const ClientFault& c, std::ostream* out) { *out << c.name; }

class PicloadFaultTest : public testing::TestWithParam<ClientFault> {};

TEST_P(PicloadFaultTest, TellsTheUserWhatBecameOfThePictureAndTheBoardGoesOn) {
    const ClientFault& c = GetParam();
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, picture_colour));
    std::string file = (dir / "PICT.TGA").string();

    Injected::reset();
    PicloadOutcome outcome;
    {
        const Calls table = table_with(c.arm);
        outcome = picload_with_calls(table, file);
    }
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.reason << board.log();
    EXPECT_EQ(outcome.message, c.message);
    const std::string reason = *c.reason ? "the board at " + board.socket_path().string() + " " + c.reason : "";
    EXPECT_EQ(outcome.reason, reason);
    const auto snapshot = board.wait_for_snapshot([](const RgbPicture&) { return true; });
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(all_of_colour(*snapshot, picture_colour), c.exit_code == 0) << describe(*snapshot);
    if (c.board_logs != nullptr) {
        EXPECT_TRUE(board.wait_for_log(c.board_logs)) << board.log();
        EXPECT_EQ(board.log_count("client dropped"), 1) << board.log();
    } else {
        EXPECT_EQ(board.log_count("client dropped"), 0) << board.log();
    }

    // The next viewer, with nothing in its way, shows its picture.
    board.mark_snapshot();
    const PipedRun again = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    EXPECT_EQ(again.exit_code, 0) << again.output << board.log();
    const auto next = board.wait_for_new_snapshot();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(all_of_colour(*next, picture_colour)) << describe(*next);
}

INSTANTIATE_TEST_SUITE_P(Faults, PicloadFaultTest, testing::ValuesIn(client_faults),
                         [](const testing::TestParamInfo<ClientFault>& test_info) { return test_info.param.name; });

// A board that stops in the middle of a large picture is given up on 5 s
// after it last took a byte, not later: the limit runs from the last sign
// of life in every phase, sending included.
TEST(PicloadStoppedBoard, IsGivenUpOnFiveSecondsAfterItLastTookAByte) {
    constexpr int side = 1024;  // 3 MiB of pixels, far more than the socket holds
    TempDir dir;
    BoardServer board(dir.path(), {.width = side, .height = side, .bits = 32, .snapshot = false});
    ASSERT_TRUE(board.ready());
    write_file(dir / "LARGE.TGA", solid_targa(side, side, picture_colour));
    std::string file = (dir / "LARGE.TGA").string();

    Injected::reset();
    PicloadOutcome outcome;
    {
        const pid_t pid = board.pid();
        const Calls table = table_with([](Calls& c) {
            c.send = send_then_stop_the_board;
            Injected::bytes_left = 1 << 20;
        });
        Injected::board_to_stop = pid;
        outcome = picload_with_calls(table, file);
    }
    const Clock::time_point ended = Clock::now();
    kill(board.pid(), SIGCONT);
    ASSERT_NE(Injected::stopped_at.load(), 0) << "the board was never stopped";
    const auto waited = ended - Clock::time_point(Clock::duration(Injected::stopped_at.load()));
    EXPECT_EQ(outcome.exit_code, 255);
    EXPECT_EQ(outcome.reason, "the board at " + board.socket_path().string() + " took nothing for 5 s");
    // The board's socket takes what it holds after the stop; the 5 s run
    // from there, plus a little for a slow machine.
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 7s);
    // Going again, the board serves the next viewer.
    const PipedRun again = show_file(dir.path(), board.socket_path(), "LARGE.TGA");
    EXPECT_EQ(again.exit_code, 0) << again.output << board.log();
}

// The picture's read fails part way: what was read is on the board, the
// rest black, and the user hears of it.
TEST(PicloadReadFault, WhatWasReadIsShownAndTheFailureReported) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, picture_colour));
    std::string file = (dir / "PICT.TGA").string();

    Injected::reset();
    PicloadOutcome outcome;
    {
        // The header, the footer's place (the last 26 bytes), then 3 lines
        // of 16 pixels of 3 bytes.
        const Calls table = table_with([](Calls& c) {
            c.read = read_failing_part_way;
            Injected::bytes_left = 18 + 26 + 3 * width * 3;
            Injected::error = EIO;
        });
        outcome = picload_with_calls(table, file);
    }
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.message, "Error Reading File");
    EXPECT_EQ(outcome.reason, file + ": read failed (Input/output error): lines 4 to 8 of 8 are missing");
    const auto snapshot = board.wait_for_snapshot([](const RgbPicture&) { return true; });
    ASSERT_TRUE(snapshot.has_value());
    int wrong = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            if (snapshot->board(col, row) != (row < 3 ? picture_colour : Rgb{})) ++wrong;
    EXPECT_EQ(wrong, 0) << describe(*snapshot);
    EXPECT_EQ(board.log_count("client dropped"), 0) << board.log();
}

// The default socket lies in a folder of the user's own, which does not
// exist before the user's first board: then no board runs there, and the
// user is told how to start one. A folder there that others may enter is
// still distrusted. The user is one with no such folder on this machine.
uid_t unlikely_user() { return 54321; }

TEST(PicloadDefaultSocket, NoFolderYetIsNoBoardAndAnOpenFolderIsRefused) {
    const std::string folder = "/tmp/TARGPLUS-54321";
    if (fs::exists(folder)) GTEST_SKIP() << folder << " exists on this machine";
    struct Environment {
        std::string targplus = std::getenv("TARGPLUS") ? std::getenv("TARGPLUS") : "";
        std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        Environment() {
            unsetenv("TARGPLUS");
            unsetenv("XDG_RUNTIME_DIR");
        }
        ~Environment() {
            if (!targplus.empty()) setenv("TARGPLUS", targplus.c_str(), 1);
            if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
    } environment;
    char program[] = "picload";
    char* argv[] = {program, nullptr};
    auto run = [&] {
        const Calls table = table_with([](Calls& c) { c.getuid = unlikely_user; });
        sys::ScopedCalls faults(table);
        auto transport = make_socket_transport();
        return run_picload(*transport, 1, argv);
    };

    const PicloadOutcome none = run();
    EXPECT_EQ(none.exit_code, 255);
    EXPECT_EQ(none.message, "TARGA driver not available");
    EXPECT_EQ(none.reason, "no board is running at " + folder + "/socket (start one first: targplus &)");

    ASSERT_TRUE(fs::create_directory(folder));
    fs::permissions(folder, fs::perms(0755));
    const PicloadOutcome open_folder = run();
    fs::remove(folder);
    EXPECT_EQ(open_folder.exit_code, 255);
    EXPECT_EQ(open_folder.reason, folder + " is not a folder of this user's alone; not using it");
}

// --- the board's side: its service loop in this process, its calls faulty ---

class BoardInThisProcess {
public:
    BoardInThisProcess(const fs::path& folder, const Calls& table)
        : table_(table), faults_(table_), socket_(folder / "board.sock"), snapshot_path_(folder / "board.png"),
          screen_({width, height, 32}), snapshot_(snapshot_path_.string()) {
        if (const auto listening = listen_unix(socket_.string(), listening_); !listening) ADD_FAILURE() << listening.error();
        stop_ = sys::Fd(::eventfd(0, EFD_CLOEXEC));
        thread_ = std::thread([this] {
            serve_board({listening_.fd.get(), stop_.get(), {}, &screen_, &activity_, &snapshot_});
        });
    }
    ~BoardInThisProcess() {
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(stop_.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
        thread_.join();
        remove_socket(socket_.string(), listening_);
    }

    const fs::path& socket() const { return socket_; }
    const fs::path& snapshot_path() const { return snapshot_path_; }

private:
    const Calls table_;
    sys::ScopedCalls faults_;
    fs::path socket_;
    fs::path snapshot_path_;
    BoardScreen screen_;
    BoardActivity activity_;
    SnapshotWriter snapshot_;
    ListeningSocket listening_;
    sys::Fd stop_;
    std::thread thread_;
};

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ServerFault {
    const char* name;
    void (*arm)(Calls&);
    // What happens before the viewer comes, in the test's own thread.
    void (*provoke)(const fs::path& socket);
    const char* logged;
};

const ServerFault server_faults[] = {
    // The viewer itself is the client the board cannot take at first.
    {"NoDescriptorLeftForAClient",
     [](Calls& c) {
         c.accept4 = accept_while_out_of_descriptors;
         Injected::refuse_accepts_ms = 600;
     },
     [](const fs::path&) {},
     "cannot take a waiting client for now: Too many open files; trying again"},
    {"PeerResetInTheMiddleOfAMessage",
     [](Calls& c) {
         c.accept4 = accept_noting_the_first;
         c.close = close_forgetting_the_first_client;
         c.recv = receive_reset_the_second_time;
     },
     [](const fs::path& socket) {
         RawClient client(socket);
         ASSERT_TRUE(client.connected());
         // A whole get_info, and half the header of a write.
         const auto half = frame(5, 10);
         ASSERT_TRUE(client.send(joined(frame(1, 0), {half.begin(), half.begin() + 4})));
         // The board's answer to get_info shows it has read both.
         std::vector<std::uint8_t> answer(8 + 3);
         ASSERT_TRUE(client.receive(answer));
         ASSERT_TRUE(client.send({half.begin() + 4, half.end()}));
         EXPECT_TRUE(client.wait_for_close());
     },
     "client dropped: it ended in the middle of a message"},
    {"PeerGoneBeforeItsAnswer",
     [](Calls& c) {
         c.accept4 = accept_noting_the_first;
         c.close = close_forgetting_the_first_client;
         c.send = send_to_a_gone_first_client;
     },
     [](const fs::path& socket) {
         RawClient client(socket);
         ASSERT_TRUE(client.connected());
         ASSERT_TRUE(client.send(frame(1, 0)));
         EXPECT_TRUE(client.wait_for_close());
     },
     "client dropped: it did not take its reply: Broken pipe"},
};

void PrintTo(const ServerFault& c, std::ostream* out) { *out << c.name; }

class BoardFaultTest : public testing::TestWithParam<ServerFault> {};

TEST_P(BoardFaultTest, SaysSoOnceAndServesTheNextViewer) {
    const ServerFault& c = GetParam();
    TempDir dir;
    write_file(dir / "PICT.TGA", solid_targa(width, height, picture_colour));
    Injected::reset();
    BoardInThisProcess board(dir.path(), table_with(c.arm));
    c.provoke(board.socket());

    const PipedRun viewer = show_file(dir.path(), board.socket(), "PICT.TGA");
    EXPECT_EQ(viewer.exit_code, 0) << viewer.output << Injected::logged();
    EXPECT_EQ(viewer.output, "");
    EXPECT_EQ(Injected::count(c.logged), 1) << Injected::logged();
    EXPECT_EQ(Injected::count("\n"), 1) << Injected::logged();
    const auto snapshot = read_png(board.snapshot_path());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(all_of_colour(*snapshot, picture_colour)) << describe(*snapshot);
    // Refused accepts were retried now and then, not in a busy loop.
    EXPECT_LE(Injected::accepts_refused.load(), 20);
}

INSTANTIATE_TEST_SUITE_P(Faults, BoardFaultTest, testing::ValuesIn(server_faults),
                         [](const testing::TestParamInfo<ServerFault>& test_info) { return test_info.param.name; });

// --- the snapshot writer ---

void paint(BoardScreen& screen, Rgb colour) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), {colour.b, colour.g, colour.r, 0});
    for (int y = 0; y < height; ++y) screen.put_row(y, 0, row);
}

struct SnapshotFault {
    const char* name;
    void (*arm)(Calls&);
    // After "targplus: snapshot: cannot write PATH: ", before "; the older
    // picture there is removed"; nullptr: written.
    const char* logged;
};

const SnapshotFault snapshot_faults[] = {
    {"DiskFull",
     [](Calls& c) {
         c.write = write_failing_part_way;
         Injected::bytes_left = 16;
         Injected::error = ENOSPC;
     },
     "No space left on device"},
    {"DeviceError",
     [](Calls& c) {
         c.write = write_failing_part_way;
         Injected::bytes_left = 16;
         Injected::error = EIO;
     },
     "Input/output error"},
    {"DelayedWriteErrorAtTheClose",
     [](Calls& c) {
         c.close = close_with_a_delayed_write_error;
     },
     "Input/output error"},
    {"RenameAcrossDisks",
     [](Calls& c) {
         c.renameat = rename_across_disks;
         c.renameat2 = renameat2_across_disks;
     },
     "Invalid cross-device link"},
    {"ShortWrites", [](Calls& c) { c.write = write_seven_bytes_at_most; }, nullptr},
};

void PrintTo(const SnapshotFault& c, std::ostream* out) { *out << c.name; }

class SnapshotFaultTest : public testing::TestWithParam<SnapshotFault> {};

TEST_P(SnapshotFaultTest, LeavesTheNewPictureOrNoneAndNoTemporaryFile) {
    const SnapshotFault& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "board.png";
    BoardScreen screen({width, height, 32});
    SnapshotWriter writer(path.string());
    paint(screen, first_colour);
    writer.take(screen);
    // The file for the next picture made ready before the faults begin.
    ASSERT_TRUE(writer.wait_idle(10s));

    paint(screen, picture_colour);
    Injected::reset();
    {
        const Calls table = table_with(c.arm);
        sys::ScopedCalls faults(table);
        writer.take(screen);
        ASSERT_TRUE(writer.wait_idle(10s));
    }
    if (c.logged != nullptr) {
        EXPECT_EQ(Injected::logged(), "targplus: snapshot: cannot write " + path.string() + ": " + c.logged +
                                          "; the older picture there is removed\n");
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
        // Failing again, with nothing left to remove, it says only that.
        Injected::reset();
        {
            const Calls table = table_with(c.arm);
            sys::ScopedCalls faults(table);
            writer.take(screen);
            ASSERT_TRUE(writer.wait_idle(10s));
        }
        EXPECT_EQ(Injected::logged(), "targplus: snapshot: cannot write " + path.string() + ": " + c.logged + "\n");
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
    } else {
        EXPECT_EQ(Injected::logged(), "");
        const auto picture = read_png(path);
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(all_of_colour(*picture, picture_colour)) << describe(*picture);
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"board.png"});
    }
}

// A picture lands beside the older one and takes its name in one step: a
// reader that opened the older picture reads all of it however many land
// after, whatever stood at the name is replaced, not written through, and
// nothing is left beside the picture.
TEST(SnapshotWriter, ANewPictureNeverWritesIntoTheFileAReaderHolds) {
    TempDir dir;
    const fs::path path = dir / "board.png";
    const fs::path elsewhere = dir / "elsewhere.txt";
    write_file(elsewhere, "not a picture");
    fs::create_symlink(elsewhere, path);
    BoardScreen screen({width, height, 32});
    SnapshotWriter writer(path.string());
    paint(screen, first_colour);
    writer.take(screen);
    ASSERT_TRUE(writer.wait_idle(10s));
    EXPECT_EQ(read_file(elsewhere), "not a picture");
    ASSERT_FALSE(fs::is_symlink(path));

    auto older = sys::open(path.string(), O_RDONLY);
    ASSERT_TRUE(older);
    for (const Rgb colour : {picture_colour, first_colour, picture_colour}) {
        paint(screen, colour);
        writer.take(screen);
        ASSERT_TRUE(writer.wait_idle(10s));
    }
    std::vector<std::byte> held(2 * fs::file_size(path));
    const auto got = sys::read_full(older->get(), held);
    ASSERT_TRUE(got);
    held.resize(*got);
    const auto first = decode_png(held);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(all_of_colour(*first, first_colour)) << describe(*first);
    const auto newest = read_png(path);
    ASSERT_TRUE(newest.has_value());
    EXPECT_TRUE(all_of_colour(*newest, picture_colour)) << describe(*newest);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"board.png", "elsewhere.txt"}));
}

// Rows are rendered ahead while a client draws; the picture is still the
// screen as it was taken: the rows drawn since the last hint are in it, and
// what the next client draws before the file is written is not.
TEST(SnapshotWriter, ThePictureIsTheScreenAtTheTakeWhateverWasRenderedAhead) {
    TempDir dir;
    const fs::path path = dir / "board.png";
    BoardScreen screen({width, height, 32});
    SnapshotWriter writer(path.string());
    const auto paint_rows = [&](int from, int to, Rgb colour) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < width; ++x) row.insert(row.end(), {colour.b, colour.g, colour.r, 0});
        for (int y = from; y < to; ++y) screen.put_row(y, 0, row);
    };
    constexpr Rgb next_client{1, 2, 3};
    for (int round = 0; round < 3; ++round) {
        paint_rows(0, height, first_colour);
        writer.drawn(screen);
        ASSERT_TRUE(writer.wait_idle(10s));
        paint_rows(height / 2, height, picture_colour);
        writer.drawn(screen);
        paint_rows(0, 1, picture_colour);  // after the last hint
        writer.take(screen);
        paint_rows(0, height, next_client);
        writer.drawn(screen);
        ASSERT_TRUE(writer.wait_idle(10s));
        const auto picture = read_png(path);
        ASSERT_TRUE(picture.has_value());
        int wrong = 0;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                if (picture->board(col, row) != (row == 0 || row >= height / 2 ? picture_colour : first_colour)) ++wrong;
        EXPECT_EQ(wrong, 0) << "round " << round << ": " << describe(*picture);
    }
}

// 4-byte pixels are rendered several at a time where the processor allows:
// every pixel lands in its place, at every width around the steps of
// those loops, and nothing is written past the row (the picture is one row,
// its RGB exactly as long).
TEST(SnapshotWriter, FourBytePixelsAreRenderedEachInItsPlaceAtAnyWidth) {
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    widths.insert(widths.end(), {639, 640, 641});
    for (const int w : widths) {
        ScreenPicture picture;
        picture.mode = {w, 1, 32};
        for (int x = 0; x < w; ++x)
            picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(3 * x), static_cast<std::uint8_t>(5 * x + 1),
                                                         static_cast<std::uint8_t>(7 * x + 2), 0xEE});
        std::vector<std::uint8_t> rgb;
        render_rgb(picture, rgb);
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w) * 3);
        int wrong = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>(x) * 3];
            if (p[0] != static_cast<std::uint8_t>(7 * x + 2) || p[1] != static_cast<std::uint8_t>(5 * x + 1) ||
                p[2] != static_cast<std::uint8_t>(3 * x))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "width " << w;
    }
}

// The rows are written into the next picture's file as they are drawn; the
// rows a picture leaves as they were are in its file all the same, from
// the pictures before.
TEST(SnapshotWriter, APictureThatRedrawsSomeRowsKeepsTheOthers) {
    TempDir dir;
    const fs::path path = dir / "board.png";
    BoardScreen screen({width, height, 32});
    SnapshotWriter writer(path.string());
    paint(screen, first_colour);
    writer.take(screen);
    ASSERT_TRUE(writer.wait_idle(10s));
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), {picture_colour.b, picture_colour.g, picture_colour.r, 0});
    // One row more each picture, from the bottom; the rest stays as the
    // first picture left it.
    for (int drawn = 1; drawn <= 3; ++drawn) {
        screen.put_row(drawn - 1, 0, row);
        writer.drawn(screen);
        writer.take(screen);
        ASSERT_TRUE(writer.wait_idle(10s));
        const auto picture = read_png(path);
        ASSERT_TRUE(picture.has_value());
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (picture->board(x, y) != (y < drawn ? picture_colour : first_colour)) ++wrong;
        EXPECT_EQ(wrong, 0) << "picture " << drawn << ": " << describe(*picture);
    }
}

// `picload X && cp board.png shot.png` must not copy an older frame: by
// the time the viewer has ended, a snapshot that could not be written has
// taken the older picture away.
TEST(SnapshotOnAFullDisk, TheOlderPictureIsGoneBeforeTheViewerEnds) {
    TempDir dir;
    write_file(dir / "FIRST.TGA", solid_targa(width, height, first_colour));
    write_file(dir / "SECOND.TGA", solid_targa(width, height, picture_colour));
    Injected::reset();
    BoardInThisProcess board(dir.path(), table_with([](Calls& c) { c.write = write_on_a_disk_that_fills; }));

    const PipedRun first = show_file(dir.path(), board.socket(), "FIRST.TGA");
    EXPECT_EQ(first.exit_code, 0) << first.output << Injected::logged();
    const auto shown = read_png(board.snapshot_path());
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(all_of_colour(*shown, first_colour)) << describe(*shown);

    Injected::disk_full = true;
    const PipedRun second = show_file(dir.path(), board.socket(), "SECOND.TGA");
    EXPECT_EQ(second.exit_code, 0) << second.output << Injected::logged();
    EXPECT_FALSE(fs::exists(board.snapshot_path()));
    EXPECT_EQ(Injected::logged(), "targplus: snapshot: cannot write " + board.snapshot_path().string() +
                                      ": No space left on device; the older picture there is removed\n");
}

// The same on a real full disk (a small tmpfs, which needs root): the
// board, a program of its own, with its snapshot there and an older picture
// in its place. (Once a board has written a picture it keeps the next one's
// file ready, of the same size, so a disk that fills after that no longer
// stops it: the disk is full here from the start.)
TEST(SnapshotOnAFullDisk, OnASmallFileSystemTheOlderPictureIsGoneToo) {
    TempDir dir;
    SmallFileSystem disk(dir / "disk", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path snapshot = dir / "disk" / "board.png";
    write_file(snapshot, "an older picture");
    BoardServer board(dir.path(), {.width = 64,
                                   .height = 48,
                                   .bits = 32,
                                   .snapshot = false,
                                   .extra_args = {"--snapshot", snapshot.string()}});
    ASSERT_TRUE(board.ready()) << board.log();
    write_file(dir / "FIRST.TGA", solid_targa(64, 48, first_colour));
    disk.fill_leaving(1000);

    const PipedRun first = show_file(dir.path(), board.socket_path(), "FIRST.TGA");
    EXPECT_EQ(first.exit_code, 0) << first.output << board.log();
    EXPECT_FALSE(fs::exists(snapshot));
    EXPECT_EQ(board.log_count("snapshot: cannot write " + snapshot.string() +
                              ": No space left on device; the older picture there is removed"),
              1)
        << board.log();
}

INSTANTIATE_TEST_SUITE_P(Faults, SnapshotFaultTest, testing::ValuesIn(snapshot_faults),
                         [](const testing::TestParamInfo<SnapshotFault>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace seq::test
