// The monitor's HTTP side against the real targplus: its token, whoever
// asks; its deadlines for slow senders while the page still answers; the
// bound on event streams; one board per port; /screen.png as the snapshot
// shows the screen. And the JSON it makes of a client's file name.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/board/board_monitor.h"
#include "tests/support/targplus_fixture.h"
#include "viewer/board_protocol.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"

namespace seq::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
    int status = 0;  // 0: no answer
    std::string headers;
    std::string body;
};

int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool send_text(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

Answer parse(const std::string& response) {
    Answer answer;
    if (response.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(response.c_str() + 9);
    const auto end = response.find("\r\n\r\n");
    if (end == std::string::npos) return answer;
    answer.headers = response.substr(0, end);
    answer.body = response.substr(end + 4);
    return answer;
}

// One GET on a fresh connection, read to its end.
Answer get(int port, const std::string& target) {
    const int fd = connect_to(port);
    if (fd < 0) return {};
    send_text(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n");
    std::string response;
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return parse(response);
}

// Opens a stream and reads its answer's head: the status, or 0.
int open_stream(int port, const std::string& target, int& fd) {
    fd = connect_to(port);
    if (fd < 0) return 0;
    send_text(fd, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/event-stream\r\n\r\n");
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
    return parse(head).status;
}

// True when the peer has closed the connection: recv gives end or an error
// (not a time-out) within `deadline`.
bool closed_within(int fd, std::chrono::milliseconds deadline) {
    timeval timeout{static_cast<time_t>(deadline.count() / 1000), static_cast<suseconds_t>(deadline.count() % 1000 * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

// Draws a filled rectangle on the board through the viewer's protocol.
void draw_rectangle(int x, int y, int width, int height, std::uint16_t pixel) {
    auto transport = make_socket_transport();
    Board board(*transport);
    BoardState state;
    ASSERT_EQ(board.board_open(state), 1);
    std::vector<std::uint8_t> row;
    for (int i = 0; i < width; ++i) row.insert(row.end(), {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8)});
    board.board_set_rect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x + width - 1),
                         static_cast<std::int16_t>(y + height - 1));
    for (int i = 0; i < height; ++i) board.board_write(row);
    board.board_close(state);
}

TEST(MonitorHttp, AnswersWhoeverAsksOnlyWithItsToken) {
    TempDir dir;
    BoardServer board(dir.path(), {.monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string token = board.monitor_token();
    ASSERT_EQ(token.size(), 32u) << board.log();
    EXPECT_EQ(get(port, "/status?token=" + token).status, 200);

    // Another user of this machine: loopback TCP lets it connect, the token
    // is all that keeps it out. Without root to become one, the same
    // requests come from this user without the token.
    const bool as_other_user = geteuid() == 0;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::close(report[0]);
        if (as_other_user && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string seen;
        for (const char* target : {"/", "/status", "/screen.png", "/events", "/status?token=", "/status?token=0123456789abcdef0123456789abcdef"}) {
            const Answer answer = get(port, target);
            seen += std::to_string(answer.status) + " " + answer.body;
        }
        const Answer with = get(port, "/status?token=" + token);
        seen += "with the token " + std::to_string(with.status);
        [[maybe_unused]] const ssize_t n = ::write(report[1], seen.data(), seen.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become another user";
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += "403 Forbidden\n";
    EXPECT_EQ(seen, expected + "with the token 200");
}

TEST(MonitorHttp, ALogThatHoldsTheTokenIsMadePrivate) {
    TempDir dir;
    const auto log = dir.path() / "shared.log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0644);
    const std::string socket = (dir.path() / "board.sock").string();
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDERR_FILENO);
        setenv("TARGPLUS", socket.c_str(), 1);
        execl(program("targplus").c_str(), "targplus", "--http", "127.0.0.1:0", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fd);
    std::string text;
    for (const auto until = Clock::now() + 10s; text.find("?token=") == std::string::npos && Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        std::ifstream in(log);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    ::kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    EXPECT_NE(text.find("?token="), std::string::npos) << text;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MonitorHttp, SlowSendersAreDroppedAtTheirDeadlineWhileThePageAnswers) {
    TempDir dir;
    BoardServer board(dir.path(), {.monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string token = board.monitor_token();

    // 40 peers that send a header byte a second, never ending their request.
    const auto started = Clock::now();
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = connect_to(port);
        ASSERT_GE(fd, 0);
        send_text(fd, "GET /?token=" + token + " HTTP/1.1\r\nHost: localhost\r\n");
        slow.push_back(fd);
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (const int fd : slow) send_text(fd, "X");
            std::this_thread::sleep_for(1s);
        }
    });
    // While they trickle, the page and its status answer at once.
    for (int i = 0; i < 3; ++i) {
        const auto asked = Clock::now();
        EXPECT_EQ(get(port, "/?token=" + token).status, 200);
        EXPECT_EQ(get(port, "/status?token=" + token).status, 200);
        EXPECT_LT(Clock::now() - asked, 2s);
        std::this_thread::sleep_for(1s);
    }
    // Each is dropped once its headers are late: five seconds.
    for (const int fd : slow) EXPECT_TRUE(closed_within(fd, 8s));
    const auto dropped = Clock::now() - started;
    EXPECT_GE(dropped, 4500ms);
    EXPECT_LT(dropped, 9s);
    trickling = false;
    trickle.join();
    for (const int fd : slow) ::close(fd);

    // A request that comes with a body is answered and its connection ended,
    // whatever body it still promises.
    const int fd = connect_to(port);
    send_text(fd, "GET /status?token=" + token + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\nab");
    EXPECT_TRUE(closed_within(fd, 3s));
    ::close(fd);
    EXPECT_EQ(get(port, "/status?token=" + token).status, 200);
}

// A reader that takes a little now and then is never idle, yet the whole
// exchange has its bound: a big picture read slowly is cut off at it.
TEST(MonitorHttp, ASlowReaderIsCutOffWhenTheWholeRequestIsDue) {
    TempDir dir;
    constexpr int width = 2048;
    constexpr int height = 1024;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32, .snapshot = false, .monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    {
        // Noise, which no PNG encoder can shrink much below 6 MB.
        auto transport = make_socket_transport();
        Board client(*transport);
        BoardState state;
        ASSERT_EQ(client.board_open(state), 1);
        client.board_set_rect(0, 0, width - 1, height - 1);
        std::uint32_t seed = 12345;
        std::vector<std::uint8_t> row(width * 4);
        for (int y = 0; y < height; ++y) {
            for (auto& byte : row) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
            client.board_write(row);
        }
        client.board_close(state);
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto started = Clock::now();
    send_text(fd, "GET /screen.png?token=" + board.monitor_token() + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    timeval timeout{0, 200'000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::size_t received = 0;
    bool ended = false;
    char buffer[1024];
    while (!ended && Clock::now() - started < 30s) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) received += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
        std::this_thread::sleep_for(200ms);
    }
    const auto lasted = Clock::now() - started;
    ::close(fd);
    EXPECT_TRUE(ended);
    EXPECT_GE(lasted, 14s);
    EXPECT_LT(lasted, 20s);
    EXPECT_LT(received, 1'000'000u);
    EXPECT_EQ(get(port, "/status?token=" + board.monitor_token()).status, 200);
}

TEST(MonitorHttp, EventStreamsAreBoundedAndAClosedOneGivesItsPlaceBack) {
    TempDir dir;
    BoardServer board(dir.path(), {.monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string events = "/events?token=" + board.monitor_token();
    std::vector<int> streams(8, -1);
    for (int& fd : streams) EXPECT_EQ(open_stream(port, events, fd), 200);
    int refused = -1;
    EXPECT_EQ(open_stream(port, events, refused), 503);
    ::close(refused);
    EXPECT_EQ(get(port, "/status?token=" + board.monitor_token()).status, 200);

    ::close(streams.back());
    streams.pop_back();
    int again = -1;
    int status = 0;
    // The place comes back within a few seconds, long before a keep-alive.
    for (const auto until = Clock::now() + 5s; status != 200 && Clock::now() < until;) {
        status = open_stream(port, events, again);
        if (status != 200) {
            ::close(again);
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_EQ(status, 200);
    ::close(again);
    for (const int fd : streams) ::close(fd);
}

TEST(MonitorHttp, ASecondBoardOnATakenPortRefusesToStart) {
    TempDir dir;
    BoardServer first(dir.path(), {.monitor = true});
    const int port = first.monitor_port();
    ASSERT_GT(port, 0) << first.log();
    TempDir other;
    const auto socket = other.path() / "second.sock";
    const PipedRun second = run_board_server(other.path(), {"--http", "127.0.0.1:" + std::to_string(port)}, socket);
    EXPECT_NE(second.exit_code, 0);
    EXPECT_NE(second.output.find("the port is taken"), std::string::npos) << second.output;
    EXPECT_FALSE(std::filesystem::exists(socket));
    // The first board keeps the port, alone.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get(port, "/status?token=" + first.monitor_token()).status, 200);
}

TEST(MonitorHttp, ScreenPngIsTheCurrentScreenAsTheSnapshotShowsIt) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 64, .height = 48, .bits = 16, .monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string token = board.monitor_token();
    draw_rectangle(8, 4, 16, 10, 0x7C00);
    const auto snapshot = board.wait_for_snapshot([](const RgbPicture& p) { return p.board(8, 4) == Rgb{255, 0, 0}; });
    ASSERT_TRUE(snapshot && snapshot->board(8, 4) == (Rgb{255, 0, 0}));

    const Answer png = get(port, "/screen.png?token=" + token);
    ASSERT_EQ(png.status, 200);
    EXPECT_NE(png.headers.find("Content-Type: image/png"), std::string::npos) << png.headers;
    EXPECT_NE(png.headers.find("Cache-Control: no-store"), std::string::npos) << png.headers;
    const auto path = dir.path() / "screen.png";
    std::ofstream(path, std::ios::binary) << png.body;
    const auto screen = read_png(path);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 64);
    EXPECT_EQ(screen->height, 48);
    EXPECT_EQ(screen->rgb, snapshot->rgb) << describe(*screen);

    // The board's own value of a pixel, row 0 at the bottom; none outside.
    EXPECT_NE(get(port, "/status?token=" + token + "&x=8&y=4").body.find(R"("pixel":{"x":8,"y":4,"value":"0x7C00"})"),
              std::string::npos);
    EXPECT_NE(get(port, "/status?token=" + token + "&x=8&y=3").body.find(R"("value":"0x0000")"), std::string::npos);
    for (const char* outside : {"&x=64&y=0", "&x=0&y=48", "&x=-1&y=0", "&x=1", "&x=1&y=2z"})
        EXPECT_EQ(get(port, "/status?token=" + token + outside).body.find("\"pixel\""), std::string::npos) << outside;
}

TEST(MonitorJson, AnyFileNameMakesAValidString) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ABCD0007.TGA", R"("ABCD0007.TGA")"},
        {R"(say "hi"\now)", R"("say \"hi\"\\now")"},
        {"tab\there\x01\x7F", R"("tab\u0009here\u0001\u007f")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x9E", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x9E\""},
        {"bad\xFF\xC3(\xED\xA0\x80", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"", R"("")"},
    };
    for (const auto& [name, json] : cases) EXPECT_EQ(json_string(name), json) << name;
}

}  // namespace
}  // namespace seq::test
