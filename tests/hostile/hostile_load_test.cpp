// Every hostile Targa file through load_picture, on every board depth, into
// a transport that keeps what the board is sent: the documented result,
// every block released, and zeros wherever the file has no data (also
// when it then says that the file ends early).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/board/link/board_transport.h"
#include "tests/hostile/hostile_targas.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "viewer/allocator.h"
#include "viewer/board_protocol.h"
#include "viewer/load_picture.h"

namespace seq::test {
namespace {

// Accepts every call and joins the bytes of all write() calls, in order, into one string. Data
// passed to send_control is not kept, so a colour map sent that way would not show up in sent.
class KeepingTransport final : public BoardTransport {
public:
    bool open() override { return true; }
    bool get_device_info(std::uint16_t& info) override {
        info = 0x80;
        return true;
    }
    bool set_device_info(std::uint16_t) override { return true; }
    bool send_control(std::span<const std::uint8_t, control_block_size> block,
                      std::span<const std::uint8_t>) override {
        if ((block[0] | block[1] << 8) == 9) ++colour_loads;
        return true;
    }
    bool receive_control(std::span<const std::uint8_t, control_block_size>, std::span<std::uint8_t>) override {
        return true;
    }
    bool write(std::span<const std::uint8_t> bytes) override {
        sent.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    bool close() override { return true; }

    std::string sent;
    int colour_loads = 0;
};

// Hands out blocks filled with a marker, as stale memory would be, and
// counts what is still held.
class MarkingAllocator final : public Allocator {
public:
    std::uint8_t* allocate(std::size_t size) override {
        // malloc(0) may return null, so an empty request still asks for one byte.
        auto* block = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
        // The marker is non-zero, so memory that the loader sends without filling it first breaks
        // the zero checks in the test.
        std::memset(block, 0xA5, size);
        ++held;
        return block;
    }
    void release(std::uint8_t* block, std::size_t) override {
        std::free(block);
        --held;
    }
    int held = 0;
};

class HostileLoad : public ::testing::TestWithParam<int> {};

TEST_P(HostileLoad, EveryFileGivesItsDocumentedResult) {
    const int bits = GetParam();
    TempDir dir;
    for (const HostileTarga& c : hostile_targas()) {
        SCOPED_TRACE(c.name + ": " + c.about + ", " + std::to_string(bits) + "-bit board");
        write_file(dir / c.name, c.bytes);
        // A new transport and allocator for each file keep the bytes and the block count of one
        // case out of the next.
        KeepingTransport transport;
        Board board(transport);
        BoardInfo info;
        info.board_bits = static_cast<std::uint16_t>(bits);
        // Columns run from 0 to 511, so EDGE.TGA, placed at 512, lies just past the right edge.
        info.board_width = 512;
        MarkingAllocator allocator;
        const bool given = c.position.has_value();
        const auto x = static_cast<std::int16_t>(given ? c.position->first : 0);
        const auto y = static_cast<std::int16_t>(given ? c.position->second : 0);

        const int result = load_picture(board, info, (dir / c.name).string(), given, x, y, allocator);

        // Checked ahead of the branch below, so refused files must release their blocks too.
        EXPECT_EQ(allocator.held, 0) << "blocks not released";
        // The outcome can depend on the depth: MAP600.TGA is shown on 8- and 16-bit boards and
        // refused on 24- and 32-bit ones.
        if (outcome_on(c, bits) == Outcome::error) {
            EXPECT_LT(result, 0);
            EXPECT_NE(result, picture_not_opened) << "the file exists";
            EXPECT_EQ(transport.sent, "") << "lines sent for a refused file";
            continue;
        }
        if (outcome_on(c, bits) == Outcome::cut)
            EXPECT_EQ(result, picture_incomplete);
        else
            EXPECT_GE(result, 0);
        // Sending nothing passes as well, as with HNEG1.TGA, whose negative height leaves no line
        // to send.
        if (c.zero_picture) {
            EXPECT_EQ(transport.sent.find_first_not_of('\0'), std::string::npos) << "non-zero bytes sent";
        }
        // Exact bytes are compared at 8 bits only, where grey pixels go out unchanged: SHORT20.TGA
        // holds 0x10 and 0x20 for four pixels, so two zeros must follow.
        if (c.sent_on_8bit && bits == 8) {
            EXPECT_EQ(transport.sent, *c.sent_on_8bit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BoardDepths, HostileLoad, ::testing::ValuesIn(board_depths),
                         [](const auto& test_info) { return std::to_string(test_info.param) + "bit"; });

}  // namespace
}  // namespace seq::test
