// Fuzz target: the board server's handling of what a client sends, a
// stream of framed messages, checked against a small model of the board.
//
// Input:
//   0     board pixel size: 8, 16, 24, 32 bits by value % 4
//   1, 2  board width and height: 1 + value % 40 (small, so that edges are
//         hit and the screen can be compared whole after every write)
//   3...  the byte stream from the client
//
// The stream is cut into messages as the server does: a header that fails
// its check ends the connection; so does a message that the stream cuts
// off. Invariants: an accepted header's length lies within its type's
// limits; every reply is one well-formed reply frame of the documented
// shape; a receive of command 0 brings back exactly the bytes asked for,
// beginning with the board's own state block; a send of command 0 succeeds
// exactly for that block; a write changes the screen only in the current
// rectangle's next row, from its first column on, and there to exactly the
// bytes written (as far as they reach); a colour load changes only the
// entries it names; nothing else changes the screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "platform/board/link/board_wire.h"
#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"
#include "platform/board/server/board_session.h"
#include "platform/board/server/board_state_block.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace seq;

struct ModelRectangle {
    int x0 = 0, columns = 0, next_row = 0, step = 1, rows_left = 0;
};

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, colour_table_bytes> colours{};
};

Picture take(const BoardScreen& screen) {
    ScreenPicture p;
    screen.copy_to(p);
    return {std::move(p.pixels), p.colours};
}

int signed_word(const std::uint8_t* p) { return static_cast<std::int16_t>(wire::get_u16(p)); }

void check_reply(const std::vector<std::uint8_t>& reply, std::size_t results) {
    FUZZ_CHECK(reply.size() == wire::header_size + 1 + results, "reply of %zu bytes, expected %zu",
               reply.size(), wire::header_size + 1 + results);
    std::array<std::uint8_t, wire::header_size> h{};
    std::copy_n(reply.begin(), wire::header_size, h.begin());
    wire::Header header;
    FUZZ_CHECK(wire::check_header(h, header) == wire::HeaderCheck::ok, "the reply's header fails its check");
    FUZZ_CHECK(header.type == wire::MessageType::reply, "reply of type %d", static_cast<int>(header.type));
    FUZZ_CHECK(header.length == reply.size() - wire::header_size, "reply length word is wrong");
    FUZZ_CHECK(reply[wire::header_size] == wire::status_ok || reply[wire::header_size] == wire::status_failed,
               "status byte %d", reply[wire::header_size]);
}

bool status_ok(const std::vector<std::uint8_t>& reply) { return reply[wire::header_size] == wire::status_ok; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    BoardMode mode;
    mode.bits = 8 * (1 + data[0] % 4);
    mode.width = 1 + data[1] % 40;
    mode.height = 1 + data[2] % 40;
    const std::size_t pixel = static_cast<std::size_t>(mode.write_pixel_bytes());
    BoardScreen screen(mode);
    BoardActivity activity;
    BoardSession session(screen, activity);
    // The board's own state block; its grey-ramp word follows the colour
    // table as clients load it.
    const auto own_block = [&] { return make_state_block(mode, screen.colours_are_grey_ramp()); };

    ModelRectangle rect;
    std::vector<std::uint8_t> reply;
    std::span<const std::uint8_t> stream(data + 3, size - 3);
    while (stream.size() >= wire::header_size) {
        const std::span<const std::uint8_t, wire::header_size> header_bytes(stream.data(), wire::header_size);
        wire::Header header;
        const wire::HeaderCheck check = wire::check_header(header_bytes, header);
        if (check != wire::HeaderCheck::ok) break;  // the server drops the client
        const wire::PayloadLimits limits = wire::payload_limits(header_bytes[0]);
        FUZZ_CHECK(header.length >= limits.min && header.length <= limits.max,
                   "accepted a payload of %u bytes", header.length);
        if (stream.size() - wire::header_size < header.length) break;  // ends in the middle
        const std::span<const std::uint8_t> payload = stream.subspan(wire::header_size, header.length);
        stream = stream.subspan(wire::header_size + header.length);

        const Picture before = take(screen);
        session.handle(header.type, payload, reply);
        const Picture after = take(screen);
        FUZZ_CHECK(after.pixels.size() == before.pixels.size(), "the screen changed size");

        switch (header.type) {
        case wire::MessageType::get_info:
            check_reply(reply, 2);
            break;
        case wire::MessageType::set_info:
        case wire::MessageType::set_fps:
        case wire::MessageType::reply:
        case wire::MessageType::wait:
        case wire::MessageType::refused:
            check_reply(reply, 0);
            break;
        case wire::MessageType::receive_control: {
            const std::size_t wanted = wire::get_u32(&payload[wire::block_size]);
            const bool can = wire::get_u16(payload.data()) == 0 && wanted <= wire::max_control_data;
            check_reply(reply, can ? wanted : 0);
            FUZZ_CHECK(status_ok(reply) == can, "receive answered %d", reply[wire::header_size]);
            if (can) {
                const auto own = own_block();
                const std::size_t n = std::min(wanted, own.size());
                FUZZ_CHECK(std::equal(own.begin(), own.begin() + n, reply.begin() + 9),
                           "the state block received is not the board's");
            }
            break;
        }
        case wire::MessageType::send_control: {
            check_reply(reply, 0);
            const std::uint8_t* block = payload.data();
            const std::span<const std::uint8_t> addressed = payload.subspan(wire::block_size);
            const int code = wire::get_u16(block);
            bool expected_ok = code == 0 || code == 3 || code == 5 || code == 9;
            if (code == 0) {
                // Either form of the grey-ramp word is the board's own block.
                const auto with = make_state_block(mode, true);
                const auto without = make_state_block(mode, false);
                expected_ok = addressed.size() == with.size() &&
                              (std::equal(with.begin(), with.end(), addressed.begin()) ||
                               std::equal(without.begin(), without.end(), addressed.begin()));
            }
            FUZZ_CHECK(status_ok(reply) == expected_ok, "command %d answered %d", code, reply[wire::header_size]);
            if (code == 3) {
                const int x0 = signed_word(block + 2), x1 = signed_word(block + 4);
                const int y0 = signed_word(block + 6), y1 = signed_word(block + 8);
                rect = {x0, std::max(0, x1 - x0 + 1), y0, y1 >= y0 ? 1 : -1, std::abs(y1 - y0) + 1};
            } else if (code == 5) {
                rect = {};
            }
            FUZZ_CHECK(after.pixels == before.pixels, "command %d changed pixels", code);
            if (code == 9) {
                const int first = wire::get_u16(block + 22);
                const std::size_t count = std::min<std::size_t>(wire::get_u16(block + 26), addressed.size());
                for (int entry = 0; entry < 256; ++entry) {
                    const std::size_t at = 3 * static_cast<std::size_t>(entry);
                    const std::uint8_t* was = &before.colours[at];
                    const std::uint8_t* now = &after.colours[at];
                    const std::size_t offset = static_cast<std::size_t>(entry - first) * 3;
                    if (entry >= first && offset + 3 <= count)
                        FUZZ_CHECK(std::memcmp(now, addressed.data() + offset, 3) == 0, "entry %d not loaded", entry);
                    else
                        FUZZ_CHECK(std::memcmp(now, was, 3) == 0, "entry %d changed", entry);
                }
            } else {
                FUZZ_CHECK(after.colours == before.colours, "command %d changed colours", code);
            }
            break;
        }
        case wire::MessageType::file_name:
            FUZZ_CHECK(reply.empty(), "a file name was answered");
            FUZZ_CHECK(after.pixels == before.pixels && after.colours == before.colours, "a file name changed the screen");
            break;
        case wire::MessageType::write: {
            FUZZ_CHECK(reply.empty(), "a write was answered");
            FUZZ_CHECK(after.colours == before.colours, "a write changed colours");
            std::vector<std::uint8_t> expected = before.pixels;
            if (rect.rows_left > 0) {
                const int row = rect.next_row;
                const std::size_t row_bytes = static_cast<std::size_t>(rect.columns) * pixel;
                const std::size_t whole = std::min(payload.size(), row_bytes) / pixel;
                if (row >= 0 && row < mode.height)
                    for (std::size_t i = 0; i < whole; ++i) {
                        const long long column = rect.x0 + static_cast<long long>(i);
                        if (column < 0 || column >= mode.width) continue;
                        const std::size_t at =
                            (static_cast<std::size_t>(row) * static_cast<std::size_t>(mode.width) +
                             static_cast<std::size_t>(column)) * pixel;
                        std::memcpy(&expected[at], &payload[i * pixel], pixel);
                    }
                rect.next_row += rect.step;
                --rect.rows_left;
            }
            FUZZ_CHECK(after.pixels == expected, "a write changed the screen outside its row, or wrongly");
            break;
        }
        }
    }
    return 0;
}
