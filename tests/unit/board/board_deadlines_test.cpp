// The board's deadlines and whose board it is: clients that hold the board
// without drawing are dropped within their deadlines while a viewer waits
// its turn (told so by the board), a stopped board makes the viewer give
// up within its 5 seconds however many clients wait, a live board takes
// every connection at once and turns away those beyond its queue, and a
// board of another user is refused.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/board/link/board_wire.h"
#include "platform/sys/sockets.h"
#include "tests/support/launch_options.h"
#include "tests/support/other_user.h"
#include "tests/support/piped_run.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/unit/board/board_test_clients.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

constexpr int width = 16;
constexpr int height = 8;
constexpr Rgb viewer_colour{10, 200, 30};

// A client speaking the wire format by hand, to misbehave on purpose.
class StuckClient {
public:
    explicit StuckClient(const fs::path& socket) : fd_(connect_to(socket)) {}
    bool send(const std::vector<std::uint8_t>& bytes) { return send_all(fd_.get(), bytes).ok(); }
    // Reads `count` bytes; false once the board has closed the connection.
    bool read(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        return recv_exact(fd_.get(), bytes).ok();
    }
    // Asks for the device information and takes the whole answer: once it
    // comes, this client is the one the board serves.
    bool ask_info() { return send(frame(1, 0)) && read(wire::header_size + 3); }

private:
    sys::Fd fd_;
};

struct StuckCase {
    const char* name;
    std::vector<std::string> board_args;
    // What the client does once it is served, until the board drops it
    // (its calls then fail) or `stop` is set.
    std::function<void(StuckClient&, const std::atomic<bool>& stop)> behave;
    const char* logged;
};

void pause_for(std::chrono::milliseconds time, const std::atomic<bool>& stop) {
    for (auto left = time; left.count() > 0 && !stop; left -= 20ms) std::this_thread::sleep_for(20ms);
}

const StuckCase stuck_cases[] = {
    {"Silent", {"--idle-timeout", "1"},
     [](StuckClient&, const std::atomic<bool>&) {},
     "client dropped: it sent nothing for 1 s"},
    {"TricklesOneMessage", {"--message-timeout=1"},
     [](StuckClient& c, const std::atomic<bool>& stop) {
         // A write of 100 bytes, one byte at a time, each well within the
         // idle deadline.
         for (const std::uint8_t byte : frame(5, 100, std::vector<std::uint8_t>(100, 7))) {
             if (stop || !c.send({byte})) return;
             pause_for(200ms, stop);
         }
     },
     "client dropped: it did not send a whole message within 1 s"},
    // Longer than the viewer's own deadline for an answer: the viewer keeps
    // waiting only because the board tells it that it is queued.
    {"KeepsAskingAndNeverDraws", {"--session-timeout", "7"},
     [](StuckClient& c, const std::atomic<bool>& stop) {
         while (!stop && c.ask_info()) pause_for(300ms, stop);
     },
     "client dropped: it drew nothing for 7 s"},
    {"ReadsItsRepliesOneByteAtATime", {"--message-timeout", "1"},
     [](StuckClient& c, const std::atomic<bool>& stop) {
         // Asks for far more than the sockets hold: the state block into a
         // 65535-byte buffer, a hundred times over.
         std::vector<std::uint8_t> receive(30 + 4);
         receive[28] = 0x02;
         receive[29] = 0x01;
         receive[30] = receive[31] = 0xFF;
         std::vector<std::uint8_t> requests;
         for (int i = 0; i < 100; ++i) {
             const auto one = frame(4, 34, receive);
             requests.insert(requests.end(), one.begin(), one.end());
         }
         if (!c.send(requests)) return;
         while (!stop && c.read(1)) pause_for(100ms, stop);
     },
     "client dropped: it did not take its reply within 1 s"},
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

class StuckClientTest : public testing::TestWithParam<StuckCase> {};

TEST_P(StuckClientTest, IsDroppedWithinItsDeadlineAndTheWaitingViewerThenShowsItsPicture) {
    const StuckCase& c = GetParam();
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32, .extra_args = c.board_args});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, viewer_colour));

    StuckClient stuck(board.socket_path());
    ASSERT_TRUE(stuck.ask_info()) << board.log();
    std::atomic<bool> stop{false};
    std::thread misbehave([&] { c.behave(stuck, stop); });

    const PipedRun viewer = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    stop = true;
    misbehave.join();
    EXPECT_EQ(viewer.exit_code, 0) << viewer.output << board.log();
    EXPECT_EQ(viewer.output, "");
    EXPECT_EQ(board.log_count("client dropped"), 1) << board.log();
    EXPECT_EQ(board.log_count(c.logged), 1) << board.log();
    // The viewer's picture is in place as soon as the viewer has ended.
    const auto snapshot = read_png(board.snapshot_path());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(all_of_colour(*snapshot, viewer_colour)) << describe(*snapshot);
}

INSTANTIATE_TEST_SUITE_P(Deadlines, StuckClientTest, testing::ValuesIn(stuck_cases),
                         [](const testing::TestParamInfo<StuckCase>& test_info) { return test_info.param.name; });

TEST(BoardDeadlines, AStoppedBoardMakesTheViewerGiveUpAsNoDriver) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, viewer_colour));
    ASSERT_EQ(kill(board.pid(), SIGSTOP), 0);
    const PipedRun viewer = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    kill(board.pid(), SIGCONT);
    EXPECT_EQ(viewer.exit_code, 255) << viewer.output;
    EXPECT_NE(viewer.output.find("TARGA driver not available\n"), std::string::npos) << viewer.output;
    EXPECT_NE(viewer.output.find("picload: the board at " + board.socket_path().string() + " said nothing for 5 s\n"),
              std::string::npos)
        << viewer.output;
    // Going again, the board serves the next viewer.
    const PipedRun again = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    EXPECT_EQ(again.exit_code, 0) << again.output << board.log();
}

// More viewers than the socket's backlog holds (64), all started while the
// board is stopped: each gives up as no driver within its 5 seconds, those
// that cannot even connect too, and none waits for the board to go on.
TEST(BoardDeadlines, ViewersBehindAStoppedBoardAllGiveUpWithinTheirDeadline) {
    using Clock = std::chrono::steady_clock;
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, viewer_colour));
    ASSERT_EQ(kill(board.pid(), SIGSTOP), 0);

    constexpr int viewers = 90;
    struct Result {
        PipedRun run;
        Clock::duration took{};
    };
    std::vector<Result> results(viewers);
    std::vector<std::thread> threads;
    for (Result& r : results) {
        threads.emplace_back([&] {
            const Clock::time_point start = Clock::now();
            r.run = show_file(dir.path(), board.socket_path(), "PICT.TGA");
            r.took = Clock::now() - start;
        });
    }
    for (std::thread& t : threads) t.join();
    kill(board.pid(), SIGCONT);

    int unconnected = 0;
    for (const Result& r : results) {
        EXPECT_EQ(r.run.exit_code, 255) << r.run.output;
        EXPECT_NE(r.run.output.find("TARGA driver not available\n"), std::string::npos) << r.run.output;
        // 5 s, and room for a slow machine to start the program.
        EXPECT_LT(r.took, 9s) << r.run.output;
        if (r.run.output.find(" took no connection within 5 s\n") != std::string::npos) ++unconnected;
    }
    // The backlog holds 65: the others waited in their connect.
    EXPECT_GE(unconnected, viewers - 65);
    const PipedRun again = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    EXPECT_EQ(again.exit_code, 0) << again.output << board.log();
}

// A live board takes every connection at once: those in its queue (256)
// are told to wait, one beyond it is told that it is refused and let go,
// and a viewer among those hears so at once instead of hanging in its
// connect.
TEST(BoardQueue, ClientsBeyondTheQueueAreRefusedAtOnceAndTheQueueIsServed) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    ASSERT_TRUE(board.ready());
    write_file(dir / "PICT.TGA", solid_targa(width, height, viewer_colour));
    std::optional<StuckClient> holder(board.socket_path());
    ASSERT_TRUE(holder->ask_info()) << board.log();

    std::vector<sys::Fd> clients;
    for (int i = 0; i < 256 + 10; ++i) {
        auto connected = sys::connect_unix(board.socket_path().string(), 5000);
        ASSERT_TRUE(connected) << i << ": " << connected.error().text();
        clients.push_back(std::move(*connected));
    }
    int told_to_wait = 0, refused = 0;
    for (const sys::Fd& fd : clients) {
        std::vector<std::uint8_t> first(wire::header_size);
        ASSERT_TRUE(recv_exact_within(fd.get(), first, 5000).ok());
        if (first[0] == static_cast<std::uint8_t>(wire::MessageType::wait)) ++told_to_wait;
        if (first[0] == static_cast<std::uint8_t>(wire::MessageType::refused)) {
            ++refused;
            std::uint8_t more = 0;
            EXPECT_EQ(recv_some_within(fd.get(), std::span(&more, 1), 5000).io, Io::closed);
        }
    }
    EXPECT_EQ(told_to_wait, 256);
    EXPECT_EQ(refused, 10);

    const auto start = std::chrono::steady_clock::now();
    const PipedRun turned_away = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(turned_away.exit_code, 255) << turned_away.output;
    EXPECT_NE(turned_away.output.find("picload: the board at " + board.socket_path().string() +
                                      " refused the connection: too many clients wait already\n"),
              std::string::npos)
        << turned_away.output;
    EXPECT_EQ(board.log_count("refusing clients: 256 are waiting already"), 1) << board.log();

    // With the queue gone, the next viewer is served: as soon as the board
    // has seen the waiting clients hang up, which on a busy machine may
    // come after a first viewer was turned away once more.
    clients.clear();
    holder.reset();
    PipedRun served = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         served.exit_code != 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(50ms);
        served = show_file(dir.path(), board.socket_path(), "PICT.TGA");
    }
    EXPECT_EQ(served.exit_code, 0) << served.output << board.log();
}

// Tests run as root in CI: the foreign board runs as another user.
TEST(BoardOwner, TheViewerAndSetFpsRefuseABoardOfAnotherUser) {
    const auto board_program = program_for_other_user("targplus");
    if (!board_program) GTEST_SKIP() << board_program.error();
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    if (const auto reachable = other_user_can_enter(shared); !reachable) GTEST_SKIP() << reachable.error();
    ASSERT_EQ(chown(shared.c_str(), other_uid, other_gid), 0);
    const fs::path socket = shared / "board.sock";
    write_file(dir / "PICT.TGA", solid_targa(width, height, viewer_colour));

    const std::string targplus = board_program->string();
    const std::string log = (shared / "board.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        if (setgroups(0, nullptr) != 0 || setgid(other_gid) != 0 || setuid(other_uid) != 0) _exit(126);
        setenv("TARGPLUS", socket.c_str(), 1);
        execl(targplus.c_str(), "targplus", "--width=16", "--height=8", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop_board{pid};
    bool listening = false;
    for (int i = 0; i < 1000 && !listening; ++i) {
        listening = fs::exists(log) && read_file(log).find("listening at") != std::string::npos;
        if (!listening) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(listening) << read_file(log);

    const PipedRun viewer = show_file(dir.path(), socket, "PICT.TGA");
    EXPECT_EQ(viewer.exit_code, 255);
    EXPECT_NE(viewer.output.find("TARGA driver not available\n"), std::string::npos) << viewer.output;
    EXPECT_NE(viewer.output.find("picload: the board at " + socket.string() + " belongs to user 65534"),
              std::string::npos)
        << viewer.output;

    LaunchOptions options;
    options.args = {"--set-fps", "5"};
    options.env["TARGPLUS"] = socket.string();
    const PipedRun set_fps = run_piped(program("targplus"), options, "", 30s);
    EXPECT_EQ(set_fps.exit_code, 1);
    EXPECT_NE(set_fps.output.find("belongs to user 65534"), std::string::npos) << set_fps.output;
    // The foreign board took no call: neither the picture's nor the rate's.
    EXPECT_EQ(read_file(log).find("frame rate"), std::string::npos) << read_file(log);
}

}  // namespace
}  // namespace seq::test
