// The board server under load: many viewers at once, clients that vanish
// in the middle of a message, and one that floods pixel writes. The server
// keeps serving, its memory stays bounded, and its screen only ever shows
// whole frames of clients that finished.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/link/board_wire.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/targplus_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

constexpr int board_width = 64;
constexpr int board_height = 48;

Rgb colour_of(std::size_t client) {
    return {static_cast<std::uint8_t>(client * 5), static_cast<std::uint8_t>(255 - client * 5),
            static_cast<std::uint8_t>(client * 37)};
}

// A whole-board Targa of one colour: 24 bits, bottom-up.
std::string solid_targa(Rgb c) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = static_cast<char>(board_width);
    t[14] = static_cast<char>(board_height);
    t[16] = 24;
    for (int i = 0; i < board_width * board_height; ++i) {
        t += static_cast<char>(c.b);
        t += static_cast<char>(c.g);
        t += static_cast<char>(c.r);
    }
    return t;
}

// The one colour of the whole board picture, or nothing when it is not one.
std::optional<Rgb> solid_colour(const RgbPicture& picture) {
    const std::vector<std::uint8_t>& rgb = picture.rgb;
    if (rgb.size() != static_cast<std::size_t>(board_width * board_height * 3)) return std::nullopt;
    const Rgb first{rgb[0], rgb[1], rgb[2]};
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        if (Rgb{rgb[i], rgb[i + 1], rgb[i + 2]} != first) return std::nullopt;
    return first;
}

// A client that speaks the wire format by hand.
class RawClient {
public:
    explicit RawClient(const fs::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads one reply frame, past the board's word that it waits; its
    // payload, or nothing.
    std::optional<std::string> reply() {
        std::string header;
        do header = read_exactly(wire::header_size);
        while (header.size() == wire::header_size && header[0] == static_cast<char>(wire::MessageType::wait));
        if (header.size() != wire::header_size || header[0] != static_cast<char>(wire::MessageType::reply))
            return std::nullopt;
        const auto length = wire::get_u32(reinterpret_cast<const std::uint8_t*>(header.data()) + 4);
        std::string payload = read_exactly(length);
        if (payload.size() != length) return std::nullopt;
        return payload;
    }

private:
    std::string read_exactly(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }
    int fd_ = -1;
    bool connected_ = false;
};

std::string message(wire::MessageType type, const std::string& payload) {
    const auto header = wire::make_header(type, static_cast<std::uint32_t>(payload.size()));
    return std::string(header.begin(), header.end()) + payload;
}

// A control block with its command and mark, and the given words.
std::string control(int code, std::initializer_list<std::pair<std::size_t, int>> words = {}) {
    std::array<std::uint8_t, wire::block_size> block{};
    wire::put_u16(&block[0], static_cast<std::uint16_t>(code));
    wire::put_u16(&block[28], 0x0102);
    for (auto [offset, value] : words) wire::put_u16(&block[offset], static_cast<std::uint16_t>(value));
    return message(wire::MessageType::send_control, std::string(block.begin(), block.end()));
}

std::string begin_session() { return control(5); }
std::string whole_board_rect() { return control(3, {{2, 0}, {4, board_width - 1}, {6, 0}, {8, board_height - 1}}); }
std::string write_row(std::string row) { return message(wire::MessageType::write, row); }

class BoardLoad : public ::testing::Test {
protected:
    void SetUp() override {
        board_.emplace(dir_.path(), BoardServerOptions{.width = board_width, .height = board_height, .bits = 32});
        ASSERT_TRUE(board_->ready()) << board_->log();
    }
    PipedRun show(const std::string& name) {
        LaunchOptions o;
        o.args = {name};
        o.cwd = dir_.path();
        o.env["TARGPLUS"] = board_->socket_path().string();
        return run_piped(program("picload"), o, "", 60s);
    }
    // Stops the server, which writes its last picture first (a failure
    // unless it ends with 0); that picture's one colour.
    std::optional<Rgb> final_screen() {
        const auto picture = board_->final_snapshot();
        EXPECT_TRUE(picture.has_value()) << "no snapshot";
        return picture ? solid_colour(*picture) : std::nullopt;
    }

    TempDir dir_;
    std::optional<BoardServer> board_;
};

TEST_F(BoardLoad, FiftyViewersAtOnceEachDrawAWholeFrame) {
    constexpr std::size_t clients = 50;
    for (std::size_t i = 0; i < clients; ++i)
        write_file(dir_ / (std::string("C") + std::to_string(i) + ".TGA"), solid_targa(colour_of(i)));
    std::vector<PipedRun> runs(clients);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < clients; ++i)
        threads.emplace_back([&, i] { runs[i] = show(std::string("C") + std::to_string(i) + ".TGA"); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < clients; ++i) {
        EXPECT_EQ(runs[i].exit_code, 0) << "client " << i << ": " << runs[i].output;
        EXPECT_EQ(runs[i].output, "") << "client " << i;
    }
    EXPECT_EQ(board_->log_count("dropped"), 0) << board_->log();
    const std::optional<Rgb> last = final_screen();
    ASSERT_TRUE(last.has_value()) << "the screen is not one whole frame";
    bool one_of_them = false;
    for (std::size_t i = 0; i < clients; ++i) one_of_them = one_of_them || *last == colour_of(i);
    EXPECT_TRUE(one_of_them) << "the screen shows a colour no client drew";
}

TEST_F(BoardLoad, AClientGoneAtEveryByteOfItsMessagesChangesNothing) {
    write_file(dir_ / "FIRST.TGA", solid_targa(colour_of(7)));
    ASSERT_EQ(show("FIRST.TGA").exit_code, 0);
    // A session, a rectangle and a row of another colour, cut at every byte:
    // the row is never whole, so nothing of it may reach the screen.
    const std::string stream =
        begin_session() + whole_board_rect() + write_row(std::string(board_width * 4, '\x40'));
    const int cuts = static_cast<int>(stream.size()) - 1;
    // Clients are served in turn: once a check client has its answer, every
    // cut client before it has been dealt with. One goes after every 128
    // cuts, so that the queue (256) never fills and turns clients away.
    auto checked = [&] {
        RawClient check(board_->socket_path());
        return check.send_all(message(wire::MessageType::get_info, "")) && check.reply().has_value();
    };
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        RawClient client(board_->socket_path());
        ASSERT_TRUE(client.connected()) << "at byte " << cut;
        client.send_all(stream.substr(0, cut));
        if (cut % 128 == 0) {
            ASSERT_TRUE(checked()) << board_->log();
        }
    }
    EXPECT_TRUE(checked()) << board_->log();
    // Each is dropped with one line: cut in a message, or gone before its
    // reply. Only the two cut exactly behind a whole message may have ended
    // cleanly.
    const int dropped = board_->log_count("client dropped");
    EXPECT_GE(dropped, cuts - 2) << board_->log();
    EXPECT_LE(dropped, cuts) << board_->log();
    EXPECT_TRUE(board_->running());
    const std::optional<Rgb> last = final_screen();
    ASSERT_TRUE(last.has_value()) << "a cut message changed part of the screen";
    EXPECT_EQ(*last, colour_of(7));
}

TEST_F(BoardLoad, AFloodOfWritesKeepsMemoryBoundedAndTheNextClientIsServed) {
    write_file(dir_ / "AFTER.TGA", solid_targa(colour_of(3)));
    const long before = board_->resident_kib();
    ASSERT_GT(before, 0);
    long peak = before;
    {
        std::optional<RawClient> flood(std::in_place, board_->socket_path());
        ASSERT_TRUE(flood->send_all(begin_session() + whole_board_rect()));
        // The replies to the two commands are left unread on purpose.
        const std::string row = write_row(std::string(wire::max_write_bytes, '\x11'));
        // A viewer that comes meanwhile waits its turn.
        PipedRun waiting;
        std::thread viewer([&] { waiting = show("AFTER.TGA"); });
        bool reading = true;
        for (int i = 0; i < 4000 && reading; ++i) {
            reading = flood->send_all(row);
            if (i % 250 == 0) peak = std::max(peak, board_->resident_kib());
        }
        EXPECT_TRUE(reading) << "the server stopped reading the flood";
        // The flood ends: the socket closes, the viewer gets the board.
        flood.reset();
        viewer.join();
        EXPECT_EQ(waiting.exit_code, 0) << waiting.output;
    }
    // 260 MB went through; the server held no more than a few buffers.
    EXPECT_LT(peak - before, 64 * 1024) << "resident memory grew from " << before << " to " << peak << " KiB";
    ASSERT_TRUE(board_->running());
    const std::optional<Rgb> last = final_screen();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, colour_of(3));
}

}  // namespace
}  // namespace seq::test
