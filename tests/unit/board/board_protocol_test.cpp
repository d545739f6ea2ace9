// The viewer's device protocol against the real board: what goes out for
// each operation, and what the board's screen shows afterwards.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "viewer/board_protocol.h"
#include "tests/support/targplus_fixture.h"
#include "tests/unit/board/board_test_clients.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

using Op = RecordedCall::Op;

// One client session against the board, with its calls recorded on the way. `transport` must stay
// declared ahead of `board`, which is built on it, since members are initialised in that order.
// open() and close() share `state`, so a session needs one Client throughout.
struct Client {
    RecordingTransport transport{make_socket_transport()};
    Board board{transport};
    BoardState state;

    int open() { return board.board_open(state); }
    int close() { return board.board_close(state); }
    int rect(int x0, int y0, int x1, int y1) {
        return board.board_set_rect(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                                    static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
    }
    int write(const std::vector<std::uint8_t>& bytes) { return board.board_write(bytes); }
    // Searches from the newest call backwards, so the latest of several is returned. The reference
    // points into `transport.calls`, whose storage may move when another call is recorded: finish
    // with it before calling the board again.
    const RecordedCall& last(Op op) const {
        for (auto it = transport.calls.rbegin(); it != transport.calls.rend(); ++it)
            if (it->op == op) return *it;
        throw std::runtime_error("no such call recorded");
    }
};

// 4-byte board pixels: blue, green, red, attribute.
std::vector<std::uint8_t> bgra(const std::vector<Rgb>& colours) {
    std::vector<std::uint8_t> bytes;
    for (const Rgb& c : colours) bytes.insert(bytes.end(), {c.b, c.g, c.r, 0});
    return bytes;
}

std::vector<std::uint8_t> words(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    return bytes;
}

// A colour that tells column and row apart, never black.
Rgb marked(int x, int y) {
    // Blue at 200 keeps the result away from black, which expect_screen takes for an absent pixel.
    // Colours stay distinct for x up to 10 (40 + 200 = 240) and y up to 7 (40 + 210 = 250); beyond
    // that the casts wrap.
    return {static_cast<std::uint8_t>(40 + 20 * x), static_cast<std::uint8_t>(40 + 30 * y), 200};
}

// Waits for a snapshot in which every board pixel is as `expected` says
// (absent pixels black) and reports the last picture otherwise.
void expect_screen(const BoardServer& board, int width, int height, const std::map<std::pair<int, int>, Rgb>& expected) {
    auto matches = [&](const RgbPicture& p) {
        if (p.width != width || p.height != height) return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto it = expected.find({x, y});
                if (p.board(x, y) != (it == expected.end() ? Rgb{} : it->second)) return false;
            }
        return true;
    };
    // The picture that comes back may be one that never matched, so `matches` runs again below,
    // where a failure can describe it.
    const auto picture = board.wait_for_snapshot(matches);
    ASSERT_TRUE(picture.has_value()) << "no snapshot was written";
    EXPECT_TRUE(matches(*picture)) << describe(*picture);
}

// True when the block holds the listed words and zero everywhere else, so a stray field fails too.
// Keys are byte offsets and must be even and below control_block_size: the loop steps by two and
// silently ignores a key it doesn't reach.
bool only_words(const RecordedCall& call, const std::map<std::size_t, std::uint16_t>& filled) {
    if (call.block.size() != control_block_size) return false;
    for (std::size_t offset = 0; offset < control_block_size; offset += 2) {
        const auto it = filled.find(offset);
        if (call.word(offset) != (it == filled.end() ? 0 : it->second)) return false;
    }
    return true;
}

// Pins both the order and the content of the opening calls at four depths: open, get_info,
// set_info, a send with 5 in word 0, then a receive with 0 there.
TEST(BoardProtocol, OpenSetsRawModeBeginsASessionAndReadsTheBoardsMode) {
    struct Case {
        int width, height, bits;
        std::uint16_t pixel_size;
    };
    for (const Case& c : {Case{512, 482, 16, 2}, Case{640, 480, 32, 4}, Case{320, 200, 8, 1}, Case{100, 50, 24, 3}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        TempDir dir;
        BoardServer board(dir.path(), {.width = c.width, .height = c.height, .bits = c.bits});
        Client client;
        ASSERT_EQ(client.open(), 1);
        const auto& calls = client.transport.calls;
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].op, Op::open);
        EXPECT_EQ(calls[1].op, Op::get_info);
        ASSERT_EQ(calls[2].op, Op::set_info);
        // Worked out from what the board itself reported in call 1: a reported 0x80C0 would have
        // to go back as 0x00E0.
        EXPECT_EQ(calls[2].info, (calls[1].info & 0x00FF) | 0x0020) << "DH 0 and bit 5 of DL set";
        EXPECT_TRUE(calls[2].result);
        ASSERT_EQ(calls[3].op, Op::send_control);
        EXPECT_TRUE(only_words(calls[3], {{0, 5}, {28, 0x0102}}));
        EXPECT_TRUE(calls[3].data.empty());
        ASSERT_EQ(calls[4].op, Op::receive_control);
        EXPECT_TRUE(only_words(calls[4], {{0, 0}, {28, 0x0102}}));
        EXPECT_EQ(calls[4].data.size(), wire::state_block_size);

        EXPECT_EQ(client.state.width(), c.width);
        EXPECT_EQ(client.state.pixel_size(), c.pixel_size);
        const BoardInfo info = board_info_from(client.state);
        EXPECT_EQ(info.board_bits, c.bits);
        EXPECT_EQ(info.board_width, c.width);
        EXPECT_EQ(client.close(), 1);
    }
}

TEST(BoardProtocol, CloseHandsBackTheStateBlockByteForByte) {
    TempDir dir;
    BoardServer board(dir.path());
    Client client;
    ASSERT_EQ(client.open(), 1);
    const std::vector<std::uint8_t> received = client.transport.calls.at(4).data;

    // A block that is not the board's own is refused; its own is taken back.
    BoardState changed = client.state;
    // XOR with 0xFF changes the byte whatever it was. Only the copy changes, so `client.state`
    // still holds the block close() must return.
    changed.bytes[100] ^= 0xFF;
    BoardControlBlock block;
    EXPECT_EQ(client.board.board_command(0, Direction::send, block, changed.bytes), 0);

    ASSERT_EQ(client.close(), 1);
    // The refused send above was recorded too; last() finds the one from close() because it came
    // later.
    const RecordedCall& sent = client.last(Op::send_control);
    EXPECT_TRUE(only_words(sent, {{0, 0}, {28, 0x0102}}));
    EXPECT_EQ(sent.data, received);
    EXPECT_TRUE(sent.result) << "the board took its own state block back";
    EXPECT_EQ(client.transport.calls.back().op, Op::close);
}

TEST(BoardProtocol, RectanglesFillRowByRowFromTheBottomRow) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 6, .height = 5, .bits = 32});
    std::map<std::pair<int, int>, Rgb> expected;
    Client client;
    ASSERT_EQ(client.open(), 1);

    // One row: columns 1 to 4 of the bottom row.
    ASSERT_EQ(client.rect(1, 0, 4, 0), 1);
    // Words 2 and 4 carry the left and right columns, 6 and 8 the first and last rows. Both rows
    // are 0 here, which looks the same as unset; the second rectangle, with 2 and 4 there, proves
    // those fields.
    EXPECT_TRUE(only_words(client.last(Op::send_control), {{0, 3}, {2, 1}, {4, 4}, {6, 0}, {8, 0}, {28, 0x0102}}));
    std::vector<Rgb> row;
    for (int x = 1; x <= 4; ++x) {
        row.push_back(marked(x, 0));
        expected[{x, 0}] = marked(x, 0);
    }
    ASSERT_EQ(client.write(bgra(row)), 1);

    // A strip of three rows, 2 to 4, of which only two are written (the
    // last strip of a picture): row 4 stays as it was.
    ASSERT_EQ(client.rect(0, 2, 5, 4), 1);
    EXPECT_TRUE(only_words(client.last(Op::send_control), {{0, 3}, {2, 0}, {4, 5}, {6, 2}, {8, 4}, {28, 0x0102}}));
    // A write carries no position: the first one lands in row 2, the next in row 3. Row 1 is in
    // neither rectangle and must still be black.
    for (int y = 2; y <= 3; ++y) {
        row.clear();
        for (int x = 0; x < 6; ++x) {
            row.push_back(marked(x, y));
            expected[{x, y}] = marked(x, y);
        }
        ASSERT_EQ(client.write(bgra(row)), 1);
    }
    ASSERT_EQ(client.close(), 1);
    expect_screen(board, 6, 5, expected);
}

TEST(BoardProtocol, ScreenShowsEachPixelSizeAsAPersonSeesIt) {
    {
        SCOPED_TRACE("16 bits: 5-bit channels widened, attribute bit dropped");
        TempDir dir;
        BoardServer board(dir.path(), {.width = 5, .height = 1, .bits = 16});
        Client client;
        ASSERT_EQ(client.open(), 1);
        client.rect(0, 0, 4, 0);
        // Red lies in bits 10 to 14, green in 5 to 9, blue in 0 to 4. 0x0421 has 1 in each channel
        // and shows as 15, while 31 shows as 255. Bit 15 must not matter: 0x801F is plain blue,
        // and 0x8000 is left out of the expected map, so it has to be black.
        client.write(words({0x7FFF, 0x0421, 0x7C00, 0x801F, 0x8000}));
        ASSERT_EQ(client.close(), 1);
        expect_screen(board, 5, 1,
                      {{{0, 0}, {255, 255, 255}}, {{1, 0}, {15, 15, 15}}, {{2, 0}, {255, 0, 0}}, {{3, 0}, {0, 0, 255}}});
    }
    {
        SCOPED_TRACE("24 bits: reports 3 bytes, takes 4-byte pixels");
        TempDir dir;
        BoardServer board(dir.path(), {.width = 3, .height = 1, .bits = 24});
        Client client;
        ASSERT_EQ(client.open(), 1);
        ASSERT_EQ(client.state.pixel_size(), 3);
        client.rect(0, 0, 2, 0);
        // These are 12 bytes. Read 3 at a time, as pixel_size suggests, the second pixel would
        // start at the first one's attribute byte and show as 0, 9, 0 instead of 250, 0, 9.
        client.write(bgra({{1, 2, 3}, {250, 0, 9}, {0, 128, 255}}));
        ASSERT_EQ(client.close(), 1);
        expect_screen(board, 3, 1, {{{0, 0}, {1, 2, 3}}, {{1, 0}, {250, 0, 9}}, {{2, 0}, {0, 128, 255}}});
    }
}

TEST(BoardProtocol, ColourTableShowsAnEightBitScreenAndStaysLoaded) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 4, .height = 2, .bits = 8});
    auto grey = [](int v) { return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; };

    // Before any table is loaded the board shows a grey ramp, and says so
    // in its state block.
    {
        Client client;
        ASSERT_EQ(client.open(), 1);
        EXPECT_TRUE(board_info_from(client.state).board_grey_ramp);
        // Later sessions never write row 0 again, so its indexes 0, 100, 200 and 255 show each
        // table change without a new write.
        client.rect(0, 0, 3, 0);
        client.write({0, 100, 200, 255});
        ASSERT_EQ(client.close(), 1);
    }
    expect_screen(board, 4, 2, {{{0, 0}, grey(0)}, {{1, 0}, grey(100)}, {{2, 0}, grey(200)}, {{3, 0}, grey(255)}});

    std::vector<std::uint8_t> table;
    // Red rises while green falls, so swapped channels or shifted entries show. The product wraps
    // at 256: entry 100 is 100, 155, 188.
    auto entry = [](int i) {
        return Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
    };
    for (int i = 0; i < 256; ++i) table.insert(table.end(), {entry(i).r, entry(i).g, entry(i).b});
    {
        Client client;
        ASSERT_EQ(client.open(), 1);
        ASSERT_EQ(client.board.board_load_colours(table, 0, 768), 1);
        const RecordedCall& load = client.last(Op::send_control);
        // Word 22 is the first entry to load and word 26 the length in bytes, not entries: 256
        // entries of 3 bytes make 768.
        EXPECT_TRUE(only_words(load, {{0, 9}, {22, 0}, {26, 768}, {28, 0x0102}}));
        EXPECT_EQ(load.data, table);
        client.rect(0, 1, 3, 1);
        client.write({1, 2, 3, 4});
        ASSERT_EQ(client.close(), 1);
    }
    // The whole screen now shows through the new table.
    expect_screen(board, 4, 2,
                  {{{0, 0}, entry(0)}, {{1, 0}, entry(100)}, {{2, 0}, entry(200)}, {{3, 0}, entry(255)},
                   {{0, 1}, entry(1)}, {{1, 1}, entry(2)}, {{2, 1}, entry(3)}, {{3, 1}, entry(4)}});

    // A later client that loads part of the table from entry 16 changes
    // only those entries; the rest stays loaded.
    {
        Client client;
        ASSERT_EQ(client.open(), 1);
        EXPECT_FALSE(board_info_from(client.state).board_grey_ramp);
        const std::vector<std::uint8_t> part(720, 9);
        ASSERT_EQ(client.board.board_load_colours(part, 16, 720), 1);
        EXPECT_TRUE(only_words(client.last(Op::send_control), {{0, 9}, {22, 16}, {26, 720}, {28, 0x0102}}));
        client.rect(0, 1, 3, 1);
        // The 720 bytes are 240 entries, 16 to 255. Indexes 15 and 16 stand on either side of the
        // start, so a load off by one entry would show; 255 checks the last entry and 7 an
        // untouched one.
        client.write({16, 15, 255, 7});
        ASSERT_EQ(client.close(), 1);
    }
    expect_screen(board, 4, 2,
                  {{{0, 0}, entry(0)}, {{1, 0}, grey(9)}, {{2, 0}, grey(9)}, {{3, 0}, grey(9)},
                   {{0, 1}, grey(9)}, {{1, 1}, entry(15)}, {{2, 1}, grey(9)}, {{3, 1}, entry(7)}});

    // With the ramp loaded again the next client is told, and a client that
    // hands back the block it got before the table changed is still taken.
    std::vector<std::uint8_t> ramp;
    for (int i = 0; i < 256; ++i) ramp.insert(ramp.end(), 3, static_cast<std::uint8_t>(i));
    {
        Client client;
        ASSERT_EQ(client.open(), 1);
        ASSERT_EQ(client.board.board_load_colours(ramp, 0, 768), 1);
        ASSERT_EQ(client.close(), 1);
    }
    Client after;
    ASSERT_EQ(after.open(), 1);
    EXPECT_TRUE(board_info_from(after.state).board_grey_ramp);
    ASSERT_EQ(after.board.board_load_colours(table, 0, 768), 1);
    EXPECT_EQ(after.close(), 1);
}

TEST(BoardProtocol, WritesOffTheScreenOrOutsideTheRectangleAreDropped) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 6, .height = 4, .bits = 32});
    // White is in no expected pixel, as marked() has blue 200, so a write that should be dropped
    // but lands will show.
    const Rgb white{255, 255, 255};
    Client client;
    ASSERT_EQ(client.open(), 1);
    // Before any rectangle.
    EXPECT_EQ(client.write(bgra(std::vector<Rgb>(6, white))), 1);

    // Columns -2 to 7 and rows -1 to 4 reach past every edge; each write
    // also carries two pixels more than the rectangle is wide.
    ASSERT_EQ(client.rect(-2, -1, 7, 4), 1);
    for (int y = -1; y <= 4; ++y) {
        std::vector<Rgb> row;
        // The row starts at column -2, so column 0 of the screen gets the third pixel. In the
        // write for row 0 that is marked(2, 1), or 80, 70, 200.
        for (int x = -2; x <= 7; ++x) row.push_back(marked(x + 2, y + 1));
        // These lie past the rectangle's tenth column. If they ran on into the next row,
        // everything after them would shift by two pixels.
        row.push_back(white);
        row.push_back(white);
        ASSERT_EQ(client.write(bgra(row)), 1);
    }
    // One write more than the rectangle has rows.
    client.write(bgra(std::vector<Rgb>(10, white)));
    // Rectangles wholly off the screen, and one with its columns reversed.
    for (auto [x0, y0, x1, y1] : {std::array{0, 4, 5, 6}, std::array{30000, 0, 30005, 0}, std::array{-32768, 0, -32763, 0},
                                  std::array{4, 0, 2, 0}}) {
        client.rect(x0, y0, x1, y1);
        client.write(bgra(std::vector<Rgb>(6, white)));
    }
    ASSERT_EQ(client.close(), 1);

    std::map<std::pair<int, int>, Rgb> expected;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) expected[{x, y}] = marked(x + 2, y + 1);
    expect_screen(board, 6, 4, expected);
}

TEST(BoardProtocol, WithoutABoardOpeningFailsAndNothingElseIsSent) {
    TempDir dir;
    write_file(dir / "not-a-socket", "x");
    for (const char* name : {"nothing-here", "not-a-socket"}) {
        SCOPED_TRACE(name);
        // Set before the Client is made, so the path is in place whether the transport reads it
        // when built or when opened.
        setenv("TARGPLUS", (dir / name).c_str(), 1);
        Client client;
        EXPECT_EQ(client.open(), 0);
        ASSERT_EQ(client.transport.calls.size(), 1u);
        EXPECT_EQ(client.transport.calls[0].op, Op::open);
    }
}

TEST(BoardProtocol, WritesAreNotAnsweredOneByOne) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 16, .height = 16, .bits = 32});
    Client client;
    ASSERT_EQ(client.open(), 1);
    ASSERT_EQ(client.rect(0, 0, 15, 15), 1);
    // With the board stopped, writes still complete: none waits for an
    // answer. 1000 rows are more than one buffer's worth.
    ASSERT_EQ(kill(board.pid(), SIGSTOP), 0);
    std::atomic<bool> written{false};
    // The writes have their own thread so that, should they block, this one can still give up
    // after ten seconds and wake the board.
    std::thread writer([&] {
        const auto row = bgra(std::vector<Rgb>(16, Rgb{1, 2, 3}));
        bool ok = true;
        // The write stands before `&& ok`, so one failure doesn't skip the writes after it. It
        // does leave `written` false, and the wait below then runs to its deadline.
        for (int i = 0; i < 1000; ++i) ok = client.write(row) == 1 && ok;
        written = ok;
    });
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!written && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    // Taken while the board is still stopped; once it runs again, blocked writes could finish and
    // look as if they never waited.
    const bool done = written;
    // Must come before the join, or a writer stuck on the stopped board would never return.
    kill(board.pid(), SIGCONT);
    writer.join();
    EXPECT_TRUE(done) << "writes waited for the stopped board";
    // This thread touches the client again only after the join. Unlike a write, a rectangle waits
    // for its answer, so success shows the connection is still in step.
    EXPECT_EQ(client.rect(0, 0, 0, 0), 1);
    EXPECT_EQ(client.close(), 1);
}

TEST(BoardProtocol, AWriteErrorShowsAtTheNextCallThatWaits) {
    TempDir dir;
    BoardServer board(dir.path(), {.width = 16, .height = 16, .bits = 32});
    Client client;
    ASSERT_EQ(client.open(), 1);
    ASSERT_EQ(client.rect(0, 0, 15, 15), 1);
    // Death by signal is reported as 128 plus its number, 137 here. The board must be gone before
    // the first write.
    ASSERT_EQ(board.stop(SIGKILL), 128 + SIGKILL);
    const auto row = bgra(std::vector<Rgb>(16, Rgb{1, 2, 3}));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(client.write(row), 1) << "a write is only queued";
    // The rectangle needs an answer, so the failure hidden by the queued writes comes out here,
    // and close() reports it too.
    EXPECT_EQ(client.rect(0, 0, 15, 15), 0);
    EXPECT_EQ(client.close(), 0);
}

}  // namespace
}  // namespace seq::test
