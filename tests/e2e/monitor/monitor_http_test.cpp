// The monitor's HTTP side against the real targplus: its token, whoever
// asks; its deadlines for slow senders while the page still answers; the
// bound on event streams; one board per port; /screen.png as the snapshot
// shows the screen. And the JSON it makes of a client's file name.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "platform/board/monitor/board_monitor.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "viewer/board_protocol.h"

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

// True when the peer has ended the connection within `deadline`, told
// without reading anything (reading would be taking the bytes).
bool ended_unread_within(int fd, std::chrono::milliseconds deadline) {
    pollfd peer{fd, POLLRDHUP, 0};
    return ::poll(&peer, 1, static_cast<int>(deadline.count())) == 1 &&
           (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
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
        for (const char* target : {"/", "/status", "/screen.png", "/events", "/flipbook", "/flipbook/picture?serial=1",
                                   "/status?token=", "/status?token=0123456789abcdef0123456789abcdef"}) {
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
    for (int i = 0; i < 8; ++i) expected += "403 Forbidden\n";
    EXPECT_EQ(seen, expected + "with the token 200");
}

// The log line that names the file holding the address, and the file.
struct NamedAddress {
    std::string log;
    std::filesystem::path file;
    std::string address;  // what the file held while targplus ran
};

// Starts targplus with its standard error on `log` (opened by the caller,
// as another user could have opened it before), waits for the monitor's
// line, reads the file it names and stops the board.
NamedAddress run_with_log(const std::filesystem::path& log, const std::string& socket,
                          const std::vector<std::pair<const char*, std::string>>& env, struct stat& file_stat) {
    NamedAddress seen;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return seen;
    fchmod(fd, 0644);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDERR_FILENO);
        setenv("TARGPLUS", socket.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name, value.c_str(), 1);
        execl(program("targplus").c_str(), "targplus", "--http", "127.0.0.1:0", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fd);
    static const std::string in_file = "the address with its token is in ";
    for (const auto until = Clock::now() + 10s; Clock::now() < until;) {
        std::this_thread::sleep_for(20ms);
        std::ifstream in(log);
        seen.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::size_t at = seen.log.find(in_file);
        const std::size_t end = seen.log.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) continue;
        seen.file = seen.log.substr(at + in_file.size(), end - at - in_file.size());
        std::ifstream address(seen.file);
        std::getline(address, seen.address);
        if (::lstat(seen.file.c_str(), &file_stat) != 0) file_stat = {};
        break;
    }
    ::kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return seen;
}

// A log that another user opened before the board started (chmod would
// take nothing back from them) never gets the token: the log names a file
// of the user's alone, made new in a folder only the user can enter, that
// holds the address; the board removes it when it stops.
TEST(MonitorHttp, TheTokenGoesToAFileOfTheUsersAloneNotIntoTheLog) {
    TempDir dir;
    const auto open_folder = dir.path() / "shared";
    const auto runtime = dir.path() / "runtime";
    std::filesystem::create_directory(open_folder);
    std::filesystem::create_directory(runtime);
    ::chmod(open_folder.c_str(), 0755);
    ::chmod(runtime.c_str(), 0700);
    struct Case {
        const char* what;
        std::filesystem::path socket;
        std::filesystem::path folder;  // where the file must be
    };
    const Case cases[] = {
        {"a socket in a folder of the user's alone", dir.path() / "board.sock", dir.path()},
        {"a socket in a folder others may enter", open_folder / "board.sock", runtime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale file of that name, or a link planted there, is replaced, not followed.
        const auto decoy = dir.path() / "decoy";
        std::ofstream(decoy) << "untouched\n";
        struct stat st {};
        const NamedAddress seen = run_with_log(dir.path() / "board.log", c.socket.string(),
                                               {{"XDG_RUNTIME_DIR", runtime.string()}}, st);
        EXPECT_EQ(seen.log.find("?token="), std::string::npos) << seen.log;
        EXPECT_NE(seen.log.find("monitor at http://127.0.0.1:"), std::string::npos) << seen.log;
        ASSERT_FALSE(seen.file.empty()) << seen.log;
        EXPECT_EQ(seen.file.parent_path(), c.folder);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_NE(seen.address.find("/?token="), std::string::npos) << seen.address;
        EXPECT_EQ(seen.address.rfind("http://127.0.0.1:", 0), 0u) << seen.address;
        EXPECT_FALSE(std::filesystem::exists(seen.file)) << "the file outlived the board";
        struct stat log_stat {};
        ::stat((dir.path() / "board.log").c_str(), &log_stat);
        EXPECT_EQ(log_stat.st_mode & 0777, 0644u) << "the log's mode was changed";

        // Started again on the same port with a link in the file's place.
        if (seen.file.empty()) continue;
        std::filesystem::create_symlink(decoy, seen.file);
        const std::string port = seen.address.substr(17, seen.address.find('/', 17) - 17);
        const int fd = ::open((dir.path() / "again.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = fork();
        if (child == 0) {
            dup2(fd, STDERR_FILENO);
            setenv("TARGPLUS", c.socket.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            execl(program("targplus").c_str(), "targplus", "--http", ("127.0.0.1:" + port).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fd);
        struct stat again {};
        for (const auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(20ms))
            if (::lstat(seen.file.c_str(), &again) == 0 && S_ISREG(again.st_mode)) break;
        ::kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(S_ISREG(again.st_mode)) << "the planted link was not replaced";
        std::ifstream in(decoy);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "untouched");
        std::filesystem::remove(decoy);
    }
}

// On a terminal the address is shown as it always was, token and all.
TEST(MonitorHttp, ATerminalIsShownTheAddressWithItsToken) {
    TempDir dir;
    LaunchOptions options;
    options.cwd = dir.path();
    options.args = {"--http", "127.0.0.1:0"};
    options.env["TARGPLUS"] = (dir.path() / "board.sock").string();
    options.columns = 120;
    auto session = PtySession::start(program("targplus"), options);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->wait_for_text("/?token=")) << session->screen_text();
    EXPECT_EQ(session->screen_text().find("is in "), std::string::npos) << session->screen_text();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("targplus-monitor-", 0), std::string::npos) << entry.path();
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

// Whatever the method, a request without the token is refused before
// anything else is looked at; with it, what the monitor does not take is 405.
TEST(MonitorHttp, WithoutTheTokenEveryMethodGets403First) {
    TempDir dir;
    BoardServer board(dir.path(), {.monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string token = board.monitor_token();
    const auto ask = [&](const std::string& method, const std::string& target, const std::string& extra = {}) {
        const int fd = connect_to(port);
        if (fd < 0) return Answer{};
        send_text(fd, method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + extra + "\r\n");
        std::string response;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return parse(response);
    };
    for (const char* method : {"GET", "HEAD", "POST", "OPTIONS", "PUT", "DELETE", "PATCH", "TRACE"}) {
        SCOPED_TRACE(method);
        for (const std::string target : {"/", "/status", "/events", "/nothing", "/status?token=0123"})
            EXPECT_EQ(ask(method, target).status, 403) << target;
        EXPECT_EQ(ask(method, "/status", "Content-Length: 5\r\n").status, 403);
    }
    for (const char* method : {"POST", "OPTIONS", "PUT", "DELETE"}) {
        const Answer answer = ask(method, "/status?token=" + token);
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_NE(answer.headers.find("Allow: GET, HEAD"), std::string::npos) << answer.headers;
    }
    EXPECT_EQ(ask("HEAD", "/status?token=" + token).status, 200);
}

// Streams whose page takes none of their bytes give their places back after
// 15 s, on a quiet board (a picture, the status and keep-alives unread) as
// on a busy one; a page that reads keeps its stream.
void stalled_streams_are_dropped(bool drawing) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 320, .height = 240, .monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string events = "/events?token=" + board.monitor_token();
    const auto started = Clock::now();

    int reading = -1;
    ASSERT_EQ(open_stream(port, events, reading), 200);
    std::atomic<bool> stop{false};
    std::atomic<bool> reader_closed{false};
    std::atomic<std::size_t> read_bytes{0};
    std::thread reader([&] {
        timeval timeout{0, 200'000};
        setsockopt(reading, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[65536];
        while (!stop) {
            const ssize_t n = recv(reading, buffer, sizeof buffer, 0);
            if (n > 0) read_bytes += static_cast<std::size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                reader_closed = true;
                return;
            }
        }
    });
    std::vector<int> idle(7, -1);
    for (int& fd : idle) ASSERT_EQ(open_stream(port, events, fd), 200);
    std::thread painter([&] {
        for (int i = 0; drawing && !stop; ++i) {
            draw_rectangle((i * 7) % 300, (i * 5) % 220, 20, 20, static_cast<std::uint16_t>(i * 997));
            std::this_thread::sleep_for(100ms);
        }
    });
    int refused = -1;
    std::this_thread::sleep_for(10s);
    EXPECT_EQ(open_stream(port, events, refused), 503) << "a stream was dropped before its 15 s";
    ::close(refused);
    for (const int fd : idle) EXPECT_TRUE(ended_unread_within(fd, 12s));
    const auto dropped = Clock::now() - started;
    EXPECT_GE(dropped, 14s);
    // The places come back as the server lets the dropped streams go.
    int status = 0;
    for (const auto until = Clock::now() + 3s; status != 200 && Clock::now() < until;) {
        int again = -1;
        status = open_stream(port, events, again);
        ::close(again);
        if (status != 200) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status, 200);
    std::this_thread::sleep_for(1s);
    stop = true;
    painter.join();
    reader.join();
    EXPECT_FALSE(reader_closed) << "the page that reads lost its stream";
    EXPECT_GT(read_bytes.load(), 0u);
    ::close(reading);
    for (const int fd : idle) ::close(fd);
}

TEST(MonitorHttp, StreamsThatTakeNothingAreDroppedOnAQuietBoard) { stalled_streams_are_dropped(false); }
TEST(MonitorHttp, StreamsThatTakeNothingAreDroppedOnABusyBoard) { stalled_streams_are_dropped(true); }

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

// The pictures of a frame sequence as the board shows them: framegen's
// 24-bit frames (bottom-up, no colour map) on a 32-bit board are their own
// bytes, blue, green, red.
std::vector<std::vector<std::uint8_t>> frame_pictures(const std::filesystem::path& folder, const std::string& prefix,
                                                      int count, int width, int height) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04d.TGA", prefix.c_str(), n);
        std::ifstream in(folder / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t start = 18 + static_cast<unsigned char>(bytes.at(0));
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
        for (int top = 0; top < height; ++top) {
            const std::size_t from = start + static_cast<std::size_t>((height - 1 - top) * width * 3);
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>((top * width + x) * 3);
                rgb[at] = static_cast<std::uint8_t>(bytes.at(from + static_cast<std::size_t>(x * 3) + 2));
                rgb[at + 1] = static_cast<std::uint8_t>(bytes.at(from + static_cast<std::size_t>(x * 3) + 1));
                rgb[at + 2] = static_cast<std::uint8_t>(bytes.at(from + static_cast<std::size_t>(x * 3)));
            }
        }
        pictures.push_back(std::move(rgb));
    }
    return pictures;
}

// A reader of the monitor's binary event stream of its own: every picture
// pushed, decoded, until stopped.
class PictureReader {
public:
    PictureReader(int port, const std::string& token) {
        fd_ = connect_to(port);
        send_text(fd_, "GET /events?token=" + token +
                           " HTTP/1.1\r\nHost: localhost\r\nAccept: application/octet-stream\r\n\r\n");
        thread_ = std::thread([this] { run(); });
    }
    ~PictureReader() { stop(); }
    // Every picture received so far, once the reader has stopped.
    const std::vector<RgbPicture>& stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return pictures_;
    }

private:
    void run() {
        timeval timeout{0, 100'000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string in;
        bool head = true;
        char buffer[65536];
        while (!stopping_) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0) return;
            if (n < 0) continue;
            in.append(buffer, static_cast<std::size_t>(n));
            if (head) {
                const std::size_t end = in.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                in.erase(0, end + 4);
                head = false;
            }
            // Chunked: a size line, the bytes, CRLF; the records run across chunks.
            for (;;) {
                const std::size_t line = in.find("\r\n");
                if (line == std::string::npos) break;
                const std::size_t size = std::stoul(in.substr(0, line), nullptr, 16);
                if (in.size() < line + 2 + size + 2) break;
                records_.append(in, line + 2, size);
                in.erase(0, line + 2 + size + 2);
            }
            while (records_.size() >= 5) {
                std::size_t length = 0;
                for (int i = 1; i <= 4; ++i) length = length << 8 | static_cast<unsigned char>(records_[static_cast<std::size_t>(i)]);
                if (records_.size() < 5 + length) break;
                if (records_[0] == 'p') {
                    const auto picture = decode_png(std::as_bytes(std::span(records_.data() + 5, length)));
                    if (picture) pictures_.push_back(*picture);
                }
                records_.erase(0, 5 + length);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::string records_;
    std::vector<RgbPicture> pictures_;
};

// Played at 25 frames a second and as fast as it goes, every picture the
// monitor pushes, and every /screen.png asked for meanwhile, is one whole
// frame (or the black screen before the first), never two mixed, never
// black mid-run.
TEST(MonitorHttp, OnlyWholePicturesAreShown) {
    constexpr int width = 320, height = 240, count = 120;
    TempDir dir;
    LaunchOptions make;
    make.args = {"--dir", dir.path().string(), "--prefix", "ABCD", "--first", "1", "--count", std::to_string(count),
                 "--width", std::to_string(width), "--height", std::to_string(height), "--bits", "24"};
    ASSERT_EQ(run_piped(program("framegen"), make, "").exit_code, 0);
    const auto frames = frame_pictures(dir.path(), "ABCD", count, width, height);
    const std::vector<std::uint8_t> black(static_cast<std::size_t>(width * height * 3), 0);

    for (const char* fps : {"25", "0"}) {
        SCOPED_TRACE(std::string("--fps ") + fps);
        TempDir place;
        BoardServer board(place.path(), {.width = width, .height = height, .bits = 32, .snapshot = false,
                                         .monitor = true, .extra_args = {"--fps", fps}});
        const int port = board.monitor_port();
        ASSERT_GT(port, 0) << board.log();
        const std::string token = board.monitor_token();
        PictureReader reader(port, token);
        std::atomic<bool> playing{true};
        std::vector<RgbPicture> asked;
        std::thread asker([&] {
            while (playing) {
                const Answer png = get(port, "/screen.png?token=" + token);
                if (png.status == 200)
                    if (auto picture = decode_png(std::as_bytes(std::span(png.body.data(), png.body.size()))))
                        asked.push_back(*picture);
                std::this_thread::sleep_for(20ms);
            }
        });
        LaunchOptions play;
        play.cwd = dir.path();
        play.unset_env = {"COMSPEC"};
        play.env["TARGPLUS"] = board.socket_path().string();
        const PipedRun played = run_piped(program("playseq"), play, "ABCD\n1\n" + std::to_string(count) + "\n1\n", 120s);
        EXPECT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the last picture's push
        playing = false;
        asker.join();
        const std::vector<RgbPicture>& pushed = reader.stop();

        // Pictures that are no whole frame: torn ones, and black ones once
        // a frame has been shown.
        const auto tally = [&](const std::vector<RgbPicture>& pictures, std::set<int>& seen) {
            int torn = 0;
            for (const RgbPicture& p : pictures) {
                if (p.rgb == black && seen.empty()) continue;
                const auto match = std::find(frames.begin(), frames.end(), p.rgb);
                if (match == frames.end()) ++torn;
                else seen.insert(static_cast<int>(match - frames.begin()));
            }
            return torn;
        };
        std::set<int> pushed_frames, asked_frames;
        EXPECT_EQ(tally(pushed, pushed_frames), 0) << "of " << pushed.size() << " pushed pictures";
        EXPECT_EQ(tally(asked, asked_frames), 0) << "of " << asked.size() << " pictures asked for";
        // The reader saw the run: at 25 a second every frame is pushed; as
        // fast as the player draws (120 frames in a tenth of a second, with
        // the interpreter resident for the run) it may see only a few, the
        // last among them.
        if (std::string(fps) == "25") {
            EXPECT_GE(pushed_frames.size(), 110u);
        }
        EXPECT_TRUE(pushed_frames.count(count - 1) == 1) << "the last frame was not pushed";
        EXPECT_FALSE(asked_frames.empty());
    }
}

// The flipbook keeps the last pictures the board showed, as many as fit in
// 256 MiB: 1,000 frames of 1024 x 768 at 32 bits leave the last 85, each
// with the board's count, and the board's memory stays bounded all along.
TEST(MonitorHttp, TheFlipbookKeepsTheLastPicturesInBoundedMemory) {
    constexpr int width = 1024, height = 768, count = 1000;
    constexpr std::size_t kept = (std::size_t{256} << 20) / (width * height * 4 + 768);
    TempDir dir;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32, .snapshot = false, .monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    const std::string token = board.monitor_token();
    const auto colour_of = [](int n) { return Rgb{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 77}; };
    long after_filling = 0;
    {
        auto transport = make_socket_transport();
        Board client(*transport);
        std::vector<std::uint8_t> row(width * 4);
        for (int n = 1; n <= count; ++n) {
            BoardState state;
            ASSERT_EQ(client.board_open(state), 1);
            const Rgb c = colour_of(n);
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x * 4)] = c.b;
                row[static_cast<std::size_t>(x * 4 + 1)] = c.g;
                row[static_cast<std::size_t>(x * 4 + 2)] = c.r;
            }
            client.board_set_rect(0, 0, width - 1, height - 1);
            for (int y = 0; y < height; ++y) client.board_write(row);
            ASSERT_EQ(client.board_close(state), 1);
            if (n == 2 * static_cast<int>(kept)) after_filling = board.resident_kib();
        }
    }
    const long at_the_end = board.resident_kib();
    const long bound_kib = (256 + 64) * 1024;  // the book, the screen, a picture in the making
    EXPECT_GT(after_filling, 0);
    EXPECT_LT(at_the_end, bound_kib);
    EXPECT_LT(at_the_end - after_filling, 16 * 1024) << "the memory grew after the flipbook was full";

    const Answer list = get(port, "/flipbook?token=" + token);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body.rfind("{\"capacity\":" + std::to_string(kept) + ",\"pictures\":[", 0), 0u) << list.body.substr(0, 80);
    std::size_t entries = 0;
    for (std::size_t at = list.body.find("\"serial\":"); at != std::string::npos; at = list.body.find("\"serial\":", at + 1)) ++entries;
    EXPECT_EQ(entries, kept);
    const std::string first_kept = std::to_string(count - kept + 1);
    EXPECT_NE(list.body.find("{\"serial\":" + first_kept + ",\"frames\":" + first_kept + ",\"name\":\"\"}"), std::string::npos);
    EXPECT_NE(list.body.find("{\"serial\":1000,\"frames\":1000,\"name\":\"\"}]}"), std::string::npos);

    // Each kept picture is served as it was shown; one no longer kept is not.
    for (const int n : {count, static_cast<int>(count - kept + 1)}) {
        const Answer png = get(port, "/flipbook/picture?token=" + token + "&serial=" + std::to_string(n));
        ASSERT_EQ(png.status, 200) << n;
        EXPECT_NE(png.headers.find("Content-Type: image/png"), std::string::npos);
        const auto picture = decode_png(std::as_bytes(std::span(png.body.data(), png.body.size())));
        ASSERT_TRUE(picture) << n;
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->at(500, 300), colour_of(n)) << n;
    }
    for (const std::string& gone : std::vector<std::string>{"1", std::to_string(count - kept), "1001", "0", "-1", "x", ""})
        EXPECT_EQ(get(port, "/flipbook/picture?token=" + token + "&serial=" + gone).status, 404) << gone;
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
