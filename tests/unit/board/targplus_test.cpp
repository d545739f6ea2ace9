// targplus as a program: its socket, its robustness against clients that
// misbehave, its options, and the monitor's HTTP side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "viewer/board_protocol.h"
#include "tests/support/targplus_fixture.h"
#include "tests/unit/board/board_test_clients.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

// A client that keeps to the protocol. transport must be declared before board, which is built
// from it; members are destroyed in reverse, so board also goes first.
struct Client {
    std::unique_ptr<BoardTransport> transport = make_socket_transport();
    Board board{*transport};
    BoardState state;
    int open() { return board.board_open(state); }
    int close() { return board.board_close(state); }
    // One row of 4-byte pixels of one colour at row y.
    void paint_row(int y, int width, std::uint8_t red) {
        // The corners are inclusive: a width of 4 at row y covers x 0 to 3, and the four pixels
        // written below fill exactly that rectangle.
        board.board_set_rect(0, static_cast<std::int16_t>(y), static_cast<std::int16_t>(width - 1),
                             static_cast<std::int16_t>(y));
        std::vector<std::uint8_t> row;
        // Red is the third of the four bytes, so a red of 200 is read back from the snapshot as
        // Rgb{200, 0, 0}.
        for (int x = 0; x < width; ++x) row.insert(row.end(), {0, 0, red, 0});
        board.board_write(row);
    }
};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Targplus, MisbehavingClientsAreDroppedWithOneLogLineAndTheBoardCarriesOn) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 4, .height = 2, .bits = 32});
    {
        // This row is the evidence for later: it must still be there after all the bad clients.
        // The inner scope ends this client before they connect.
        Client first;
        ASSERT_EQ(first.open(), 1);
        first.paint_row(0, 4, 200);
        ASSERT_EQ(first.close(), 1);
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The three cases that are too long send only a header, so the refusal is meant to rest on the
    // length alone and not on the payload. In the last case the text itself is taken as a header:
    // 'G' is type 71, and the bytes after it are not zero as frame() leaves them.
    const std::vector<Case> cases = {
        {"unknown message type", frame(9, 0)},
        {"reserved header bytes set", {5, 1, 0, 0, 0, 0, 0, 0}},
        {"a write longer than one write call can be", frame(5, 70000)},
        {"a control send longer than its limit", frame(3, 30 + 65536)},
        {"device information of three bytes", frame(2, 3, {0, 0, 0})},
        {"a control block cut short", frame(3, 10, std::vector<std::uint8_t>(10))},
        {"a receive without its byte count", frame(4, 30, std::vector<std::uint8_t>(30))},
        {"an empty file name", frame(7, 0)},
        {"a file name longer than its limit", frame(7, 4097)},
        {"text that is no message at all", bytes_of("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
    };
    int drops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient bad(board.socket_path());
        ASSERT_TRUE(bad.send(c.bytes));
        EXPECT_TRUE(bad.wait_for_close()) << "the board kept the connection";
        // The log is shared by all cases, so the expected count grows by one each time; a case
        // that was dropped without a line, or not dropped, is noticed here under its own name.
        EXPECT_TRUE(board.wait_for_log("client dropped", ++drops));
    }
    {
        SCOPED_TRACE("a client that ends in the middle of a block");
        RawClient bad(board.socket_path());
        // The header promises 288 bytes, a 30-byte control block and 258 of data, but only 100
        // follow before the connection is closed.
        auto half = frame(3, 30 + 258, std::vector<std::uint8_t>(100));
        ASSERT_TRUE(bad.send(half));
        bad.close();
        EXPECT_TRUE(board.wait_for_log("in the middle of a message"));
        // This client also counts as dropped, which the exact count at the end of the test relies
        // on.
        ++drops;
    }
    // The next client is served, and the screen is as the first one left it.
    Client next;
    ASSERT_EQ(next.open(), 1);
    next.paint_row(1, 4, 100);
    ASSERT_EQ(next.close(), 1);
    // Waiting for the new row matters because the first client's picture has the same size; a
    // check of the size alone could accept that older snapshot.
    const auto picture = board.wait_for_snapshot([](const RgbPicture& p) {
        return p.width == 4 && p.board(0, 1) == Rgb{100, 0, 0};
    });
    ASSERT_TRUE(picture);
    for (int x = 0; x < 4; ++x) {
        // Row 0 was not painted again, so 200 here means that none of the refused messages reached
        // the screen.
        EXPECT_EQ(picture->board(x, 0), (Rgb{200, 0, 0}));
        EXPECT_EQ(picture->board(x, 1), (Rgb{100, 0, 0}));
    }
    // The two checks together pin the count to exactly 11: ten cases and the half-sent block. The
    // second one must not wait, as it expects to find nothing.
    EXPECT_TRUE(board.wait_for_log("client dropped", drops));
    EXPECT_FALSE(board.wait_for_log("client dropped", drops + 1, 0ms)) << board.log();
}

// Random messages with headers that pass, and random bytes that do not:
// whatever they say, the board stays up and serves the next client.
TEST(Targplus, RandomMessagesNeverBringTheBoardDown) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 8, .height = 8, .bits = 8});
    // The fixed seed lets a failing connection number be met again on the next run. The engine's
    // output is set by the standard but that of the distribution is not, so another standard
    // library may draw other messages.
    std::mt19937 random(20240601);
    auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int connection = 0; connection < 200; ++connection) {
        RawClient client(board.socket_path());
        // A board brought down by an earlier connection shows up here, with the number of the
        // first connection that no longer got through.
        ASSERT_TRUE(client.connected()) << "connection " << connection << "; the log:\n" << board.log();
        std::vector<std::uint8_t> stream;
        for (int m = number(1, 20); m > 0; --m) {
            // Types 1 to 5 with lengths their limits allow, now and then anything.
            const auto type = static_cast<std::uint8_t>(number(0, 9) == 0 ? number(0, 255) : number(1, 5));
            std::uint32_t length = 0;
            // Lengths that suit the type carry most messages past the header checks, so the random
            // payload gets to the code behind them. A type drawn from the full range takes the
            // default length unless it happens to be 1 to 4.
            switch (type) {
            case 1: length = 0; break;
            case 2: length = 2; break;
            case 3: length = static_cast<std::uint32_t>(30 + number(0, 800)); break;
            // A receive is the 30-byte control block followed by a four-byte count, in payload
            // bytes 30 to 33.
            case 4: length = 34; break;
            default: length = static_cast<std::uint32_t>(number(0, 300)); break;
            }
            std::vector<std::uint8_t> payload(length);
            for (auto& b : payload) b = static_cast<std::uint8_t>(number(0, 255));
            // Commands the board knows, with words that reach anywhere.
            if (type == 3 || type == 4) {
                // Type 3 has at least 30 bytes and type 4 has 34, so the fixed indexes here and
                // below are within the payload.
                payload[0] = static_cast<std::uint8_t>(std::array{0, 3, 5, 9, 7}[static_cast<std::size_t>(number(0, 4))]);
                payload[1] = 0;
            }
            // Receives that ask for at most 65535 bytes.
            if (type == 4) payload[32] = payload[33] = 0;
            const auto bytes = frame(type, length, payload);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        // Some connections end in the middle of a message.
        if (number(0, 3) == 0) stream.resize(static_cast<std::size_t>(number(0, static_cast<int>(stream.size()))));
        // The result is ignored on purpose: the board may drop the client while the rest of the
        // stream is still being sent, and that is a proper outcome here.
        client.send(stream);
    }
    Client last;
    ASSERT_EQ(last.open(), 1) << board.log();
    // The width shows that the board still reports the geometry it was started with, and not only
    // that it accepts a connection.
    EXPECT_EQ(last.state.width(), 8);
    EXPECT_EQ(last.close(), 1);
}

TEST(Targplus, AClientThatSendsNothingIsDroppedSoTheNextOneIsServed) {
    TempDir dir;
    BoardServer board(dir.path(), {.idle_timeout = 300ms});
    // Silent in the middle of a message: a write header and part of its row.
    RawClient stuck(board.socket_path());
    // The header promises 100 bytes and 10 arrive, so the board is left waiting in the middle of a
    // message and not between two.
    auto partial = frame(5, 100, std::vector<std::uint8_t>(10));
    ASSERT_TRUE(stuck.send(partial));
    Client next;
    // Clients are served one at a time, so this open can only succeed after the stuck client has
    // been dropped.
    EXPECT_EQ(next.open(), 1);
    EXPECT_EQ(next.close(), 1);
    EXPECT_TRUE(stuck.wait_for_close());
    EXPECT_TRUE(board.wait_for_log("client dropped: it sent nothing for 0.3 s")) << board.log();
}

TEST(Targplus, OneClientIsServedAtATimeAndTheOthersWait) {
    TempDir dir;
    BoardServer board(dir.path());
    Client first;
    ASSERT_EQ(first.open(), 1);
    // The value -1 means that open has not returned yet. It is atomic because the thread writes it
    // while this one reads it.
    std::atomic<int> second_opened{-1};
    std::thread second([&] {
        Client c;
        second_opened = c.open();
        c.close();
    });
    // The first client's calls are all answered while the second waits.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(first.board.board_set_rect(0, 0, 1, 1), 1);
    EXPECT_EQ(second_opened, -1) << "the second client was served while the first was connected";
    // The first client must close before the join: the thread waits in open until the board is
    // free, so joining first would leave both waiting.
    EXPECT_EQ(first.close(), 1);
    second.join();
    EXPECT_EQ(second_opened, 1);
}

TEST(Targplus, StartsOnlyWhereNoOtherFileOrBoardIs) {
    TempDir dir;
    {
        SCOPED_TRACE("a file that is not a socket");
        write_file(dir / "file", "keep me");
        const PipedRun run = run_board_server(dir.path(), {}, dir / "file");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.output.find("exists and is not a socket"), std::string::npos) << run.output;
        // The content is compared because a refusal that had already removed or emptied the file
        // would give the same exit code and message.
        EXPECT_EQ(read_file(dir / "file"), "keep me");
    }
    {
        SCOPED_TRACE("a socket with a live board behind it");
        BoardServer live(dir.path());
        const PipedRun run = run_board_server(dir.path(), {}, live.socket_path());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.output.find("already running"), std::string::npos) << run.output;
        // The program that gave up must not remove the socket on its way out, as the path belongs
        // to the live board; a new client can tell.
        Client client;
        EXPECT_EQ(client.open(), 1) << "the running board still serves";
        EXPECT_EQ(client.close(), 1);
    }
    {
        SCOPED_TRACE("a stale socket left behind");
        TempDir stale_dir;
        const fs::path path = stale_dir / "board.sock";
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // bind creates the socket file and closing the descriptor does not remove it. What remains
        // is a socket nobody listens on, as a killed board would leave it, and the new board must
        // take over that same path.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        BoardServer board(stale_dir.path());
        EXPECT_TRUE(board.ready());
        EXPECT_EQ(board.socket_path(), path);
    }
}

TEST(Targplus, SignalsEndItAndRemoveItsSocketWhichIsPrivate) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        BoardServer board(dir.path());
        struct stat st{};
        // lstat does not follow links, so the path itself must be the socket, not a link to one.
        ASSERT_EQ(lstat(board.socket_path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Also while a client is connected.
        RawClient idle(board.socket_path());
        ASSERT_TRUE(idle.connected());
        // Exit code 0 means the board caught the signal and ended in order; a process ended by the
        // signal itself has no exit code. The connected client must not hold this up.
        EXPECT_EQ(board.stop(sig), 0);
        EXPECT_FALSE(fs::exists(board.socket_path()));
    }
}

TEST(Targplus, UsesTheRuntimeDirectoryWhenNoPathIsGiven) {
    TempDir runtime;
    // The board gets no TARGPLUS path here, so the file name checked below is the one it chooses
    // by itself inside XDG_RUNTIME_DIR.
    BoardServer board(runtime.path(), {.socket_place = SocketPlace::runtime_directory});
    ASSERT_TRUE(board.ready());
    EXPECT_EQ(board.socket_path(), runtime / "TARGPLUS");
    Client client;
    EXPECT_EQ(client.open(), 1);
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(board.stop(), 0);
    EXPECT_FALSE(fs::exists(runtime / "TARGPLUS"));
}

TEST(Targplus, RefusesOptionsThatMakeNoSenseWithOneLineAndExitCode2) {
    TempDir dir;
    const std::string socket = (dir / "socket").string();
    // The list covers values out of range or malformed, unknown options, a value given to an
    // option that takes none, a missing value, and operands. "--" ends the options, so the last
    // "stray" is an operand too.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--bits", "12"}, {"--bits=64"}, {"--width", "0"}, {"--height=5000"}, {"--width", "12x"},
             {"--http", "localhost:99999"}, {"--http=[::1]"}, {"--idle-timeout", "0"}, {"--frobnicate"},
             {"--frobnicate=1"}, {"-x"}, {"--help=yes"}, {"--width"}, {"stray"}, {"--width=64", "stray"},
             {"--width", "64", "--", "stray"}}) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const PipedRun run = run_board_server(dir.path(), args, socket);
        EXPECT_EQ(run.exit_code, 2);
        // rfind with position 0 can only match at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(run.output.rfind("targplus: ", 0), 0u) << run.output;
        // One newline in all, and that one at the end, means exactly one complete line.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.output.back(), '\n');
        // The options must be refused before the socket is created, or a failed start would leave
        // a file behind.
        EXPECT_FALSE(fs::exists(socket));
    }
}

TEST(Targplus, TakesGnuOptionFormsAndTellsItsHelpAndVersion) {
    // The third form shortens the names. "--hei" is as short as --height can get, because "--he"
    // would fit --help as well.
    for (const auto& form : std::vector<std::vector<std::string>>{{"--width=48", "--height=20"},
                                                                   {"--width", "48", "--height", "20"},
                                                                   {"--wid=48", "--hei", "20"}}) {
        SCOPED_TRACE(form[0]);
        TempDir dir;
        BoardServer board(dir.path(), {.extra_args = form});
        ASSERT_TRUE(board.ready());
        Client client;
        ASSERT_EQ(client.open(), 1);
        EXPECT_EQ(client.state.width(), 48);
        EXPECT_EQ(client.close(), 1);
    }
    TempDir dir;
    const std::string socket = (dir / "socket").string();
    const PipedRun help = run_board_server(dir.path(), {"--help"}, socket);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind("Usage: targplus", 0), 0u) << help.output;
    for (const char* option : {"--width", "--height", "--bits", "--http", "--snapshot", "--idle-timeout", "--help",
                               "--version", "TARGPLUS", "XDG_RUNTIME_DIR", "SIGTERM", "Exit status"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    const PipedRun version = run_board_server(dir.path(), {"--version"}, socket);
    EXPECT_EQ(version.exit_code, 0);
    // SEQ_VERSION is joined to its neighbours as a string literal at compile time, so the test
    // follows the version of the build.
    EXPECT_EQ(version.output.rfind("targplus " SEQ_VERSION "\nCopyright (c) ", 0), 0u) << version.output;
    EXPECT_FALSE(fs::exists(socket));
}

TEST(Targplus, TheSnapshotOfAViewersPictureIsInPlaceWhenTheViewerHasEnded) {
    TempDir dir;
    // Large enough that writing the picture takes the board a while.
    constexpr int width = 640;
    constexpr int height = 480;
    BoardServer board(dir.path(), {.width = width, .height = height, .bits = 32});
    const std::vector<Rgb> colours = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}};
    for (std::size_t i = 0; i < colours.size(); ++i)
        write_file(dir / ("PIC" + std::to_string(i) + ".TGA"), solid_targa(width, height, colours[i]));
    // Six rounds go through the colours as 0 1 2 0 1 2, so each picture differs from the one
    // before it and a snapshot left from the previous round cannot pass.
    for (int round = 0; round < 6; ++round) {
        const std::size_t i = static_cast<std::size_t>(round) % colours.size();
        const std::string name = "PIC" + std::to_string(i) + ".TGA";
        const PipedRun run = show_file(dir.path(), board.socket_path(), name);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // Read at once, as `picload F && cp board.png` would.
        const auto picture = read_png(board.snapshot_path());
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(all_of_colour(*picture, colours[i])) << name << ": " << describe(*picture);
    }
}

// 0.15 frames a second: the second picture's frame time is more than six
// seconds after the first's, longer than the viewer waits for a silent
// board; told that it waits, the viewer holds on and shows it.
TEST(Targplus, AViewerHeldForItsFrameTimeIsToldToWaitAndShowsItsPicture) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 8, .height = 4, .bits = 32, .extra_args = {"--fps=0.15"}});
    ASSERT_TRUE(board.ready());
    EXPECT_TRUE(board.wait_for_log("frame rate limit 0.15 frames per second")) << board.log();
    const Rgb first{200, 10, 10};
    const Rgb second{10, 10, 200};
    write_file(dir / "FIRST.TGA", solid_targa(8, 4, first));
    write_file(dir / "SECOND.TGA", solid_targa(8, 4, second));
    // The first picture is shown without a predecessor; the second has to wait for its frame time,
    // 1 / 0.15 or about 6.7 seconds after it.
    for (const auto& [name, colour] : {std::pair{"FIRST.TGA", first}, std::pair{"SECOND.TGA", second}}) {
        SCOPED_TRACE(name);
        const PipedRun run = show_file(dir.path(), board.socket_path(), name);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.output, "");
        const auto picture = read_png(board.snapshot_path());
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(all_of_colour(*picture, colour)) << describe(*picture);
    }
    // Being held back must not count as silence on the client's side, so neither viewer may have
    // been dropped.
    EXPECT_EQ(board.log_count("client dropped"), 0) << board.log();
}

TEST(Targplus, SetFpsChangesTheRateOfTheRunningBoard) {
    TempDir dir;
    BoardServer board(dir.path());
    ASSERT_TRUE(board.ready());
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* said;    // on its output
        const char* logged;  // by the board, or nullptr
    };
    // Accepted rates are reported twice, by the command and in the log of the running board; a
    // nullptr marks the cases refused before the board is told. Zero lifts the limit, while 0.05
    // and 2000 lie outside 0.1 to 1000.
    const Case cases[] = {
        {{"--set-fps", "12.5"}, 0, "at most 12.5 frames per second\n", "frame rate limit now 12.5 frames per second"},
        {{"--set-fps=0"}, 0, "as fast as its clients draw\n", "no frame rate limit now"},
        {{"--set-fps=2000"}, 2, "--set-fps wants 0 or 0.1 to 1000", nullptr},
        {{"--set-fps=0.05"}, 2, "--set-fps wants 0 or 0.1 to 1000", nullptr},
        {{"--set-fps=1", "--width=64"}, 2, "--set-fps takes no other option", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const PipedRun run = run_board_server(dir.path(), c.args, board.socket_path());
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        if (c.logged != nullptr) {
            EXPECT_TRUE(board.wait_for_log(c.logged)) << board.log();
        }
    }
    // The option is valid but nobody answers at the path, which gives exit code 1 and not the 2 of
    // a wrong option.
    const PipedRun nobody = run_board_server(dir.path(), {"--set-fps", "5"}, dir / "no-board.sock");
    EXPECT_EQ(nobody.exit_code, 1);
    EXPECT_NE(nobody.output.find("no board is running at " + (dir / "no-board.sock").string()), std::string::npos)
        << nobody.output;
    EXPECT_TRUE(board.running());
}

// The status stays 0 if the connection fails or the answer does not start as HTTP/1.1, so it
// cannot be mistaken for a real code.
struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One request on a fresh connection, with the Host header given (none when
// empty).
HttpAnswer http_get(int port, const std::string& path, const std::string& host) {
    HttpAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return answer;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\n";
    if (!host.empty()) request += "Host: " + host + "\r\n";
    // The read loop below runs until the server closes the connection, so the request has to ask
    // for that.
    request += "Connection: close\r\n\r\n";
    send_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    std::string response;
    char buffer[4096];
    for (ssize_t n = recv(fd, buffer, sizeof buffer, 0); n > 0; n = recv(fd, buffer, sizeof buffer, 0))
        response.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The code starts after the nine characters of "HTTP/1.1 " and atoi stops at the next space:
    // "HTTP/1.1 403 Forbidden" gives 403.
    if (response.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(response.c_str() + 9);
    if (const auto end = response.find("\r\n\r\n"); end != std::string::npos) answer.body = response.substr(end + 4);
    return answer;
}

TEST(Targplus, MonitorAnswersOnlyToLoopbackHostNames) {
    TempDir dir;
    BoardServer board(dir.path(), {.monitor = true});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    EXPECT_TRUE(board.wait_for_log("monitor at http://127.0.0.1:")) << board.log();
    const std::string p = std::string(":") + std::to_string(port);
    // The valid token goes with every request, so a 403 below is due to the Host header and not to
    // a missing token.
    const std::string token = "?token=" + board.monitor_token();
    // Letter case does not matter, the whole 127 network counts as loopback, and the port may be
    // absent or differ from the real one.
    for (const std::string& host : std::vector<std::string>{"127.0.0.1" + p, "localhost" + p, "LOCALHOST", "127.1.2.3:80", "[::1]" + p}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(http_get(port, "/status" + token, host).status, 200);
        EXPECT_EQ(http_get(port, "/" + token, host).status, 200);
    }
    // These only resemble loopback names: some merely begin like one, 256 is too large for an
    // address part, and "http" is not a port number. The empty string sends no Host header at all.
    for (const std::string& host : std::vector<std::string>{"evil.example" + p, "localhost.evil.example", "127.0.0.1.evil.example",
                                     "127.0.0.256", "10.0.0.1" + p, "[::2]" + p, "localhost:http", std::string()}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(http_get(port, "/status" + token, host).status, 403);
        EXPECT_EQ(http_get(port, "/events" + token, host).status, 403);
    }
}

TEST(Targplus, MonitorStatusCountsPicturesDrawnNotSessions) {
    TempDir dir;
    // "--http 0": the port alone, on the loopback address by default.
    BoardServer board(dir.path(), {.width = 320, .height = 200, .bits = 8, .extra_args = {"--http", "0"}});
    const int port = board.monitor_port();
    ASSERT_GT(port, 0) << board.log();
    EXPECT_TRUE(board.wait_for_log("monitor at http://127.0.0.1:")) << board.log();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string status_path = "/status?token=" + board.monitor_token();
    // The whole body is compared once, before any client has drawn, so a field that is added,
    // renamed or moved is noticed here.
    EXPECT_EQ(http_get(port, status_path, host).body,
              R"({"width":320,"height":200,"bits":8,"pixel_size":1,"frames":0,"fps":0.0,"connected":false,)"
              R"("fps_limit":0,"name":""})");
    // Three sessions: the middle one draws nothing and is no frame.
    for (int i = 0; i < 3; ++i) {
        Client client;
        ASSERT_EQ(client.open(), 1);
        if (i != 1) client.paint_row(i, 8, 50);
        if (i == 1) {
            // The status is asked for while the client is still connected, so the monitor has to
            // answer during a session.
            EXPECT_NE(http_get(port, status_path, host).body.find("\"connected\":true"), std::string::npos);
        }
        ASSERT_EQ(client.close(), 1);
    }
    const std::string status = http_get(port, status_path, host).body;
    // Sessions 0 and 2 painted a row and session 1 did not, which makes two frames.
    EXPECT_NE(status.find("\"frames\":2,"), std::string::npos) << status;
    EXPECT_EQ(status.find("\"fps\":0.0,"), std::string::npos) << "two frames just now: " << status;

    // The viewer tells the board the file it opened, named as on disk:
    // "named" finds NAMED.TGA. So does a viewer started under another name;
    // a client that tells no name leaves it unknown.
    write_file(dir / "NAMED.TGA", solid_targa(4, 2, {1, 2, 3}));
    ASSERT_EQ(show_file(dir.path(), board.socket_path(), "named").exit_code, 0);
    // The command connects to the board as well, so the count of 3 read next also shows that
    // setting a rate is not taken for a picture. The same answer is used at the end for the new
    // limit.
    ASSERT_EQ(run_board_server(dir.path(), {"--set-fps=2.5"}, board.socket_path()).exit_code, 0);
    const std::string named = http_get(port, status_path, host).body;
    EXPECT_NE(named.find("\"frames\":3,"), std::string::npos) << named;
    EXPECT_NE(named.find("\"name\":\"NAMED.TGA\""), std::string::npos) << named;

    const auto viewer = dir / "view";
    std::filesystem::copy_file(program("picload"), viewer);
    write_file(dir / "other.tga", solid_targa(4, 2, {3, 2, 1}));
    LaunchOptions options;
    options.args = {"OTHER"};
    options.cwd = dir.path();
    // The path is set for the viewer alone, through its launch options, and this process keeps its
    // own environment.
    options.env["TARGPLUS"] = board.socket_path().string();
    ASSERT_EQ(run_piped(viewer, options, "", 60s).exit_code, 0);
    EXPECT_NE(http_get(port, status_path, host).body.find("\"name\":\"other.tga\""), std::string::npos);
    {
        // This session tells no name, so the name must become empty again instead of staying at
        // the last viewer's file.
        Client client;
        ASSERT_EQ(client.open(), 1);
        client.paint_row(0, 8, 50);
        ASSERT_EQ(client.close(), 1);
    }
    EXPECT_NE(http_get(port, status_path, host).body.find("\"name\":\"\""), std::string::npos);
    EXPECT_NE(named.find("\"fps_limit\":2.5"), std::string::npos) << named;
}

}  // namespace
}  // namespace seq::test
