#include "viewer/load_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sys/calls.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/unit/viewer/recording_transport.h"
#include "tests/unit/viewer/test_allocator.h"
#include "tests/unit/viewer/tga_bytes.h"
#include "viewer/rle_reader.h"

namespace seq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using test::larger_than;
using test::TestAllocator;
using test::TgaFields;

std::size_t open_descriptors() {
    std::size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

BoardInfo board_of(int bits, int width = 640) {
    BoardInfo info;
    info.board_bits = static_cast<std::uint16_t>(bits);
    info.board_width = static_cast<std::int16_t>(width);
    return info;
}

// Distinct pixel bytes: byte i of the data is i * 7 + 3 (mod 256).
std::string pixel_data(std::size_t bytes) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(i * 7 + 3);
    return out;
}

// 24-bit pixels (b, g, r) widened to the board's 4 bytes.
Bytes widened(const std::string& bgr) {
    Bytes out;
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
        out.insert(out.end(), {std::uint8_t(bgr[i]), std::uint8_t(bgr[i + 1]), std::uint8_t(bgr[i + 2]), 0});
    }
    return out;
}

Lines repeated(const std::string& line, std::size_t times) { return Lines(times, line); }

Lines joined(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One run of load_picture on a file written to a fresh folder, against a
// recording board; checks that nothing is left held or open afterwards.
struct Shown {
    int result = 0;
    std::string cause;
    test::RecordingTransport transport;
    Lines lines() const { return transport.lines(); }
    Bytes written() const { return transport.written(); }
};

class LoadPicture : public testing::Test {
protected:
    Shown show(const std::string& file_bytes, BoardInfo info, bool use_position = false,
             std::int16_t x = 0, std::int16_t y = 0, TestAllocator* memory = nullptr) {
        test::write_file(dir_ / "PIC.TGA", file_bytes);
        return show_name((dir_ / "PIC.TGA").string(), info, use_position, x, y, memory);
    }
    Shown show_name(const std::string& name, BoardInfo info, bool use_position = false,
                  std::int16_t x = 0, std::int16_t y = 0, TestAllocator* memory = nullptr) {
        TestAllocator fallback;
        TestAllocator& alloc = memory ? *memory : fallback;
        std::size_t descriptors = open_descriptors();
        Shown run;
        Board board(run.transport);
        PictureOutcome outcome = show_picture(board, info, name, use_position, x, y, alloc);
        run.result = outcome.result;
        run.cause = outcome.cause;
        EXPECT_EQ(alloc.held(), 0u) << "memory still held";
        EXPECT_EQ(open_descriptors(), descriptors) << "file left open";
        return run;
    }

    test::TempDir dir_;
};

TgaFields true_colour(std::uint16_t width, std::int16_t height, std::uint8_t bits = 24) {
    TgaFields f;
    f.image_type = 2;
    f.width = width;
    f.height = height;
    f.pixel_bits = bits;
    return f;
}

TgaFields grey(std::uint16_t width, std::int16_t height, std::uint8_t bits = 8) {
    TgaFields f = true_colour(width, height, bits);
    f.image_type = 3;
    return f;
}

// 8-bit indexes into a map of 24-bit entries.
TgaFields mapped(std::uint16_t width, std::int16_t height, std::uint16_t entries) {
    TgaFields f = true_colour(width, height, 8);
    f.cmap_type = 1;
    f.image_type = 1;
    f.cmap_length = entries;
    f.cmap_entry_bits = 24;
    return f;
}

TEST_F(LoadPicture, BottomUpImageGoesInStripsOfWholeLines) {
    TgaFields f = true_colour(40, 30);
    const std::string data = pixel_data(40 * 30 * 3);
    const std::string file = test::tga_header_bytes(f) + data;

    // 32,767 bytes hold 204 lines of 160: one rectangle covering 204 rows.
    Shown whole = show(file, board_of(32), true, 5, 7);
    EXPECT_EQ(whole.result, 0);
    EXPECT_EQ(whole.lines(), joined({{"rect 5 7 44 210"}, repeated("write 160", 30)}));
    EXPECT_EQ(whole.written(), widened(data));

    // Short of memory the strip halves to 2,048 bytes: 12 lines a strip.
    TestAllocator memory(larger_than(2048));
    Shown halved = show(file, board_of(32), true, 5, 7, &memory);
    EXPECT_EQ(halved.result, 0);
    EXPECT_EQ(memory.requests, (std::vector<std::size_t>{32767, 16384, 8192, 4096, 2048}));
    EXPECT_EQ(halved.lines(), joined({{"rect 5 7 44 18"}, repeated("write 160", 12),
                                      {"rect 5 19 44 30"}, repeated("write 160", 12),
                                      {"rect 5 31 44 42"}, repeated("write 160", 6)}));
    EXPECT_EQ(halved.written(), widened(data));
}

TEST_F(LoadPicture, TopDownImageGoesOneRowPerLineFromTheTop) {
    TgaFields f = grey(4, 3);
    f.x_origin = 10;
    f.y_origin = 20;
    f.descriptor = 0x20 | 0x08;  // origin upper left; attribute bits are no matter
    Shown run = show(test::tga_header_bytes(f) + "AAAABBBBCCCC", board_of(8));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.lines(), (Lines{"colours 0 768", "rect 10 22 13 22", "write 4", "rect 10 21 13 21", "write 4",
                                  "rect 10 20 13 20", "write 4"}));
    EXPECT_EQ(run.transport.calls[2].data, test::as_bytes("AAAA"));
}

// A colour-mapped image: entries 16 to 16 + length - 1, 24 bits each, the
// entry for index i being (b, g, r) = (i, i + 1, i + 2).
std::string mapped_image(std::uint16_t first, std::uint16_t length, const std::string& indexes) {
    TgaFields f = mapped(static_cast<std::uint16_t>(indexes.size()), 1, length);
    f.cmap_first = first;
    std::string map;
    for (unsigned i = first; i < first + length; ++i) map += {char(i), char(i + 1), char(i + 2)};
    return test::tga_header_bytes(f) + map + indexes;
}

// Right-hand origins store each line right to left: the line is turned
// round, so its last stored pixel lands on column x. Upper right goes top
// down like upper left; lower right in strips like lower left.
TEST_F(LoadPicture, RightHandOriginsAreTurnedRound) {
    TgaFields f = grey(3, 2);
    f.descriptor = 0x10;
    Shown lower = show(test::tga_header_bytes(f) + "abcdef", board_of(8), true, 4, 0);
    EXPECT_EQ(lower.lines(), (Lines{"colours 0 768", "rect 4 0 6 10921", "write 3", "write 3"}));
    EXPECT_EQ(test::as_text(lower.written()), "cbafed");

    f.descriptor = 0x30;
    Shown upper = show(test::tga_header_bytes(f) + "abcdef", board_of(8), true, 4, 0);
    EXPECT_EQ(upper.lines(), (Lines{"colours 0 768", "rect 4 1 6 1", "write 3", "rect 4 0 6 0", "write 3"}));
    EXPECT_EQ(test::as_text(upper.written()), "cbafed");

    // Converted first, then turned whole pixels at a time; cut at the
    // board's right edge like any other line.
    TgaFields rgb = true_colour(3, 1);
    rgb.descriptor = 0x10;
    Shown cut = show(test::tga_header_bytes(rgb) + "123456789", board_of(32, 6), true, 4, 0);
    EXPECT_EQ(cut.lines(), (Lines{"rect 4 0 5 2729", "write 8"}));
    EXPECT_EQ(test::as_text(cut.written()), std::string("789\0" "456\0", 8));

    rgb.image_type = 10;  // one run-length line: a raw packet of 3
    Shown rle = show(test::tga_header_bytes(rgb) + "\x02" "123456789", board_of(32));
    EXPECT_EQ(test::as_text(rle.written()), std::string("789\0" "456\0" "123\0", 12));
}

// 16-bit grey is the grey byte and an alpha byte: shown as grey, the alpha
// going where a 32-bit pixel's attribute goes.
TEST_F(LoadPicture, GreyWithAlphaIsShownAsGrey) {
    TgaFields f = grey(2, 1, 16);
    const std::string pixels = {char(200), char(0x80), char(8), char(0x00)};
    EXPECT_EQ(show(test::tga_header_bytes(f) + pixels, board_of(8)).written(), (Bytes{200, 8}));
    EXPECT_EQ(show(test::tga_header_bytes(f) + pixels, board_of(16)).written(), (Bytes{0x39, 0xE7, 0x21, 0x04}));
    EXPECT_EQ(show(test::tga_header_bytes(f) + pixels, board_of(24)).written(),
              (Bytes{200, 200, 200, 0x80, 8, 8, 8, 0}));
    f.image_type = 11;
    EXPECT_EQ(show(test::tga_header_bytes(f) + "\x81" + pixels.substr(0, 2), board_of(32)).written(),
              (Bytes{200, 200, 200, 0x80, 200, 200, 200, 0x80}));
    // 16-bit true colour stays 5-5-5 colour.
    f.image_type = 2;
    EXPECT_EQ(show(test::tga_header_bytes(f) + pixels, board_of(32)).written(),
              (Bytes{0x47, 0x37, 0, 0, 0x47, 0, 0, 0}));
}

// An 8-bit board shows bytes through its colour table, which keeps what the
// last mapped image loaded: grey bytes go after the grey ramp, an image's own
// map replaces only its own entries, and nothing goes when nothing is drawn.
TEST_F(LoadPicture, EightBitBoardGetsTheGreyRampBeforeGreyBytes) {
    const std::string grey_file = test::tga_header_bytes(grey(2, 1)) + "\x10\x20";
    Shown shown = show(grey_file, board_of(8));
    ASSERT_EQ(shown.lines(), (Lines{"colours 0 768", "rect 0 0 1 16382", "write 2"}));
    const Bytes& ramp = shown.transport.calls[0].data;
    ASSERT_EQ(ramp.size(), 768u);
    for (std::size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(ramp[i], i / 3) << i;

    struct Case {
        const char* what;
        std::string file;
        BoardInfo board;
        bool ramp;
    };
    TgaFields empty = grey(2, 0);
    BoardInfo ramp_board = board_of(8);
    ramp_board.board_grey_ramp = true;
    const Case cases[] = {
        {"grey on 16 bits", grey_file, board_of(16), false},
        {"true colour on 8 bits", test::tga_header_bytes(true_colour(1, 1)) + "abc", board_of(8), true},
        {"true colour on 32 bits", test::tga_header_bytes(true_colour(1, 1)) + "abc", board_of(32), false},
        {"map beyond entry 255, looked up as grey", mapped_image(16, 241, "\x10"), board_of(8), true},
        {"map to the board's table", mapped_image(16, 240, "\x10"), board_of(8), false},
        {"nothing drawn: height 0", test::tga_header_bytes(empty), board_of(8), false},
        {"nothing drawn: right of the board", grey_file, board_of(8, 0), false},
        {"grey on a board whose table holds the ramp already", grey_file, ramp_board, false},
        {"true colour on a board whose table holds the ramp already",
         test::tga_header_bytes(true_colour(1, 1)) + "abc", ramp_board, false},
    };
    for (const Case& c : cases) {
        Shown run = show(c.file, c.board);
        const Lines lines = run.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "colours 0 768"), c.ramp ? 1 : 0) << c.what;
        if (c.ramp) {
            EXPECT_EQ(lines.front(), "colours 0 768") << c.what;
        }
    }
}

TEST_F(LoadPicture, ColourMapGoesToTheBoardsTableWhenItFits) {
    const std::string indexes = {char(16), char(17), char(255), char(3)};
    Shown run = show(mapped_image(16, 240, indexes), board_of(8));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.lines(), (Lines{"colours 16 720", "rect 0 0 3 8190", "write 4"}));
    const Bytes& colours = run.transport.calls[0].data;
    ASSERT_EQ(colours.size(), 720u);
    EXPECT_EQ(Bytes(colours.begin(), colours.begin() + 6), (Bytes{18, 17, 16, 19, 18, 17}));  // red first
    EXPECT_EQ(Bytes(colours.end() - 3, colours.end()), (Bytes{1, 0, 255}));  // entry 255: r = 257 mod 256
    EXPECT_EQ(run.written(), test::as_bytes(indexes));
}

TEST_F(LoadPicture, ColourMapBeyondEntry255IsLookedUpAsGreyInstead) {
    const std::string indexes = {char(16), char(100), char(0)};
    Shown run = show(mapped_image(16, 241, indexes), board_of(8));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.lines(), (Lines{"colours 0 768", "rect 0 0 2 10921", "write 3"}));
    // (b + g + r + 2) / 3 of entry i is i + 1; entries below cmap_first are zero.
    EXPECT_EQ(run.written(), (Bytes{17, 101, 0}));
}

TEST_F(LoadPicture, ColourMapIsConvertedOnceToBoardPixelsForLookup) {
    std::string indexes;
    for (int i = 0; i < 256; ++i) indexes += char(255 - i);
    Shown run = show(mapped_image(0, 256, indexes), board_of(16));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.lines(), (Lines{"rect 0 0 255 62", "write 512"}));
    Bytes expected;
    for (int i = 0; i < 256; ++i) {
        unsigned index = static_cast<unsigned>(255 - i), b = index & 255, g = (index + 1) & 255, r = (index + 2) & 255;
        unsigned word = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        expected.push_back(static_cast<std::uint8_t>(word));
        expected.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    EXPECT_EQ(run.written(), expected);
}

TEST_F(LoadPicture, TrueColourImageSkipsItsMap) {
    TgaFields f = true_colour(2, 1);
    f.cmap_type = 1;
    f.cmap_first = 3;
    f.cmap_length = 5;
    f.cmap_entry_bits = 32;
    const std::string data = pixel_data(6);
    Shown run = show(test::tga_header_bytes(f) + std::string(20, '\x77') + data, board_of(32));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.written(), widened(data));
}

TEST_F(LoadPicture, MappedImageWithoutEntriesIsShownAsGrey) {
    TgaFields f = mapped(2, 1, 0);
    Shown run = show(test::tga_header_bytes(f) + "\x10\x20", board_of(32));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.written(), (Bytes{0x10, 0x10, 0x10, 0, 0x20, 0x20, 0x20, 0}));
}

// Run-length lines go in strips as uncompressed ones do; packets run on
// across the ends of lines and of strips.
TEST_F(LoadPicture, RunLengthImageGoesInStripsWithPacketsAcrossLinesAndStrips) {
    TgaFields f = true_colour(3, 2);
    f.image_type = 10;
    // A run of 4 over the line end, then 2 raw pixels.
    std::string packets = "\x83\x01\x02\x03" "\x01\x04\x05\x06\x07\x08\x09";
    Shown run = show(test::tga_header_bytes(f) + packets, board_of(32), true, 1, 2);
    EXPECT_EQ(run.result, 0);
    // 32,767 bytes hold 2,730 lines of 12 bytes.
    EXPECT_EQ(run.lines(), (Lines{"rect 1 2 3 2731", "write 12", "write 12"}));
    EXPECT_EQ(run.written(), (Bytes{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0,
                                    1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));

    // Strips of two lines, five lines: a run from the first strip into the
    // second, a raw packet over a line's end inside the second, a run from
    // the second into the last.
    f.height = 5;
    packets = "\x86\x01\x02\x03" "\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F" "\x83\x10\x11\x12";
    // Strips of 32 bytes at most; the read buffer as large as it comes.
    TestAllocator memory([](std::size_t size) { return size > 32 && size != RleReader::largest_buffer; });
    Shown strips = show(test::tga_header_bytes(f) + packets, board_of(32), true, 1, 2, &memory);
    EXPECT_EQ(strips.result, 0);
    EXPECT_EQ(strips.lines(), (Lines{"rect 1 2 3 3", "write 12", "write 12", "rect 1 4 3 5", "write 12", "write 12",
                                     "rect 1 6 3 7", "write 12"}));
    const Bytes a{1, 2, 3, 0}, b{4, 5, 6, 0}, c{7, 8, 9, 0}, d{10, 11, 12, 0}, e{13, 14, 15, 0}, g{16, 17, 18, 0};
    Bytes expected;
    for (const Bytes* pixel : {&a, &a, &a, &a, &a, &a, &a, &b, &c, &d, &e, &g, &g, &g, &g})
        expected.insert(expected.end(), pixel->begin(), pixel->end());
    EXPECT_EQ(strips.written(), expected);
}

TEST_F(LoadPicture, LinesAreCutAtTheBoardsRightEdge) {
    TgaFields f = true_colour(40, 2);
    const std::string file = test::tga_header_bytes(f) + pixel_data(40 * 2 * 3);
    Shown cut = show(file, board_of(32, 30), true, 10, 0);
    EXPECT_EQ(cut.lines(), (Lines{"rect 10 0 29 203", "write 80", "write 80"}));
    const Bytes board_pixels = widened(pixel_data(240));
    EXPECT_EQ(cut.transport.calls[2].data, Bytes(board_pixels.begin() + 160, board_pixels.begin() + 240));
    for (std::int16_t x : std::initializer_list<std::int16_t>{30, 31, 32767}) {
        Shown beyond = show(file, board_of(32, 30), true, x, 0);
        EXPECT_EQ(beyond.result, 0);
        EXPECT_EQ(beyond.lines(), Lines{}) << x;
    }
    // Left of column 0 is not sent: the rectangle starts at column 0 with
    // the line's sixth pixel.
    Shown left = show(file, board_of(32, 30), true, -5, 0);
    EXPECT_EQ(left.lines(), (Lines{"rect 0 0 29 203", "write 120", "write 120"}));
    EXPECT_EQ(left.transport.calls[1].data, Bytes(board_pixels.begin() + 20, board_pixels.begin() + 140));
}

// Reads how many bytes the viewer took from the image.
class CountingReader final : public SeekableReader {
public:
    explicit CountingReader(const std::string& bytes)
        : memory_({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = memory_.read(into);
        bytes_read += n;
        return n;
    }
    std::uint64_t size() const override { return memory_.size(); }
    bool seek(std::uint64_t offset) override { return memory_.seek(offset); }
    bool skip(std::uint64_t count) override { return memory_.skip(count); }
    std::size_t bytes_read = 0;

private:
    MemoryReader memory_;
};

// Rows below 0 or above the board's top, and columns left of 0, would be
// dropped by the board: they are not sent, and the lines that do land go
// to the same rows and columns as before.
TEST_F(LoadPicture, NothingIsSentThatTheBoardWouldDrop) {
    TgaFields f = grey(4, 3);
    const std::string pixels = "abcdefghijkl";
    BoardInfo board = board_of(8, 10);
    board.board_height = 2;
    Shown bottom_up = show(test::tga_header_bytes(f) + pixels, board, true, -2, -1);
    EXPECT_EQ(bottom_up.lines(), (Lines{"colours 0 768", "rect 0 0 1 8189", "write 2", "write 2"}));
    EXPECT_EQ(test::as_text(bottom_up.written()), "ghkl");

    f.descriptor = 0x20;  // line 0 on row y + 2, going down
    Shown top_down = show(test::tga_header_bytes(f) + pixels, board, true, 1, 1);
    EXPECT_EQ(top_down.lines(), (Lines{"colours 0 768", "rect 1 1 4 1", "write 4"}));
    EXPECT_EQ(test::as_text(top_down.written()), "ijkl");
    Shown below = show(test::tga_header_bytes(f) + pixels, board, true, 0, -1);
    EXPECT_EQ(below.lines(), (Lines{"colours 0 768", "rect 0 1 3 1", "write 4", "rect 0 0 3 0", "write 4"}));
    EXPECT_EQ(test::as_text(below.written()), "abcdefgh");

    // Nothing lands: nothing at all is sent, the grey ramp included.
    for (auto [x, y] : {std::pair{-4, 0}, std::pair{0, 2}, std::pair{0, -3}, std::pair{10, 0}}) {
        Shown none = show(test::tga_header_bytes(f) + pixels, board, true, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y));
        EXPECT_EQ(none.result, 0);
        EXPECT_EQ(none.lines(), Lines{}) << x << " " << y;
    }
}

// A run-length stream is read only as far as a line can still land.
TEST_F(LoadPicture, ReadingStopsOnceNoFurtherLineCanLand) {
    TgaFields f = true_colour(128, 1000, 8);
    f.image_type = 11;
    std::string packets;
    for (int line = 0; line < 1000; ++line) packets += '\x7F' + std::string(128, static_cast<char>(line));
    const std::string file = test::tga_header_bytes(f) + packets;
    BoardInfo board = board_of(8, 640);
    board.board_height = 480;
    for (auto [y, lines] : {std::pair{0, 480}, std::pair{-1000, 0}, std::pair{-100, 480}, std::pair{-700, 300}, std::pair{479, 1}}) {
        CountingReader reader(file);
        test::RecordingTransport transport;
        Board b(transport);
        EXPECT_EQ(load_picture(b, board, reader, true, 0, static_cast<std::int16_t>(y)), 0);
        const Lines sent = transport.lines();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "write 128"), lines) << y;
        // Lines up to the last one that lands, and one read buffer beyond.
        const int needed = lines == 0 ? 0 : std::min(1000, 480 - y);
        EXPECT_LE(reader.bytes_read, 18 + static_cast<std::size_t>(needed) * 129 + RleReader::largest_buffer) << y;
        if (lines > 0) {
            EXPECT_EQ(transport.calls.back().data, Bytes(128, static_cast<std::uint8_t>(std::max(0, -y) + lines - 1)))
                << y;
        }
    }
}

// Uncompressed lines that land nowhere are passed over, not read: a frame
// taller than the board reads about what it shows.
TEST_F(LoadPicture, UncompressedLinesThatDoNotLandAreNotRead) {
    TgaFields f = true_colour(128, 1000, 8);
    f.image_type = 3;
    std::string pixels;
    for (int line = 0; line < 1000; ++line) pixels += std::string(128, static_cast<char>(line));
    BoardInfo board = board_of(8, 640);
    board.board_height = 480;
    // Stored bottom to top and placed below row 0, or top to bottom with
    // its top lines above the board: lines 700 to 999, or 520 to 999, land.
    for (auto [descriptor, y, first, lines] : {std::tuple{0, -700, 700, 300}, std::tuple{0x20, 0, 520, 480}}) {
        f.descriptor = static_cast<std::uint8_t>(descriptor);
        const std::string file = test::tga_header_bytes(f) + pixels;
        CountingReader reader(file);
        test::RecordingTransport transport;
        Board b(transport);
        EXPECT_EQ(load_picture(b, board, reader, true, 0, static_cast<std::int16_t>(y)), 0);
        const Lines sent = transport.lines();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "write 128"), lines) << descriptor;
        // The header, the footer, the lines that land and at most one strip
        // of 255 lines around the first of them.
        EXPECT_LE(reader.bytes_read, 18 + 26 + static_cast<std::size_t>(lines + 255) * 128) << descriptor;
        // Either way the lines go out in file order, from the first that lands.
        Bytes first_sent, last_sent;
        for (const auto& call : transport.calls)
            if (call.data.size() == 128) (first_sent.empty() ? first_sent : last_sent) = call.data;
        EXPECT_EQ(first_sent, Bytes(128, static_cast<std::uint8_t>(first))) << descriptor;
        EXPECT_EQ(last_sent, Bytes(128, static_cast<std::uint8_t>(999))) << descriptor;
    }
}

TEST_F(LoadPicture, EmptyImagesShowNothing) {
    TgaFields no_width = true_colour(0, 5);
    TgaFields no_height = true_colour(5, 0);
    TgaFields negative = true_colour(5, -3);
    for (const TgaFields& f : {no_width, no_height, negative}) {
        Shown run = show(test::tga_header_bytes(f) + pixel_data(100), board_of(32));
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.lines(), Lines{});
    }
}

// What a cut file does not supply goes to the board as zero pixels; the
// result then says that the file ends early, and the cause what is missing.
TEST_F(LoadPicture, FileThatEndsEarlyIsDrawnWithZerosAndSaysWhatIsMissing) {
    const TgaFields raw = grey(4, 2);
    TgaFields rle = raw;
    rle.image_type = 11;
    TgaFields with_id = raw;
    with_id.image_id = "0123456789";
    struct Case {
        const char* what;
        std::string file;
        BoardInfo board;
        Bytes written;
        std::string cause;
        std::int16_t y = 0;
    };
    const Case cases[] = {
        {"half the pixels", test::tga_header_bytes(raw) + "\x01\x02\x03\x04", board_of(8), {1, 2, 3, 4, 0, 0, 0, 0},
         "ends early: line 2 of 2 is missing"},
        {"part of a line", test::tga_header_bytes(raw) + "\x01\x02\x03", board_of(8), {1, 2, 3, 0, 0, 0, 0, 0},
         "ends early: lines 1 to 2 of 2 are missing"},
        {"a header only", test::tga_header_bytes(raw), board_of(8), Bytes(8, 0),
         "ends early: lines 1 to 2 of 2 are missing"},
        {"a run-length stream cut in a run", test::tga_header_bytes(rle) + "\x82\x09", board_of(8),
         {9, 9, 9, 0, 0, 0, 0, 0}, "ends early: lines 1 to 2 of 2 are missing"},
        {"a run-length stream cut at a line's end", test::tga_header_bytes(rle) + "\x83\x09", board_of(8),
         {9, 9, 9, 9, 0, 0, 0, 0}, "ends early: line 2 of 2 is missing"},
        // Entry 0 is whole, entry 1 has 1 byte of 3, entry 2 none; every
        // index is missing too, so 0.
        {"a colour map that reaches past the end", test::tga_header_bytes(mapped(2, 1, 3)) + "\x09\x08\x07\x06",
         board_of(32), {9, 8, 7, 0, 9, 8, 7, 0}, "ends early: 2 of the 3 colour map entries are missing"},
        {"a header cut before its last byte", test::tga_header_bytes(raw).substr(0, 17), board_of(8), Bytes(8, 0),
         "ends early: 1 of the 18 header bytes are missing"},
        {"an image ID cut short", test::tga_header_bytes(with_id).substr(0, 22), board_of(8), Bytes(8, 0),
         "ends early: 6 of the 28 header bytes are missing"},
        // Below the board nothing is read, but the size tells.
        {"lines that land nowhere", test::tga_header_bytes(grey(4, 3)) + "abcdefgh", board_of(8), {},
         "ends early: line 3 of 3 is missing", -3},
    };
    for (const Case& c : cases) {
        Shown run = show(c.file, c.board, true, 0, c.y);
        EXPECT_EQ(run.result, picture_incomplete) << c.what;
        EXPECT_EQ(run.cause, c.cause) << c.what;
        EXPECT_EQ(run.written(), c.written) << c.what;
    }
    // Whole files are no error, however their packets or strips fall.
    Shown whole = show(test::tga_header_bytes(rle) + "\x83\x09\x03\x01\x02\x03\x04", board_of(8));
    EXPECT_EQ(whole.result, picture_shown);
    EXPECT_EQ(whole.cause, "");
    EXPECT_EQ(whole.written(), (Bytes{9, 9, 9, 9, 1, 2, 3, 4}));
}

TEST_F(LoadPicture, CausesOfTheOtherFailuresAreWordedForTheUser) {
    EXPECT_EQ(show_name((dir_ / "NOFILE").string(), board_of(32)).cause, "no such file");
    // A header cut so short that it is refused: -2, and the cause says why.
    Shown empty = show("", board_of(8));
    EXPECT_EQ(empty.result, picture_rejected);
    EXPECT_EQ(empty.cause, "is empty");
    Shown three = show(std::string("\0\0\x03", 3), board_of(8));
    EXPECT_EQ(three.result, picture_rejected);
    EXPECT_EQ(three.cause, "ends early: 15 of the 18 header bytes are missing");
    std::filesystem::create_directory(dir_ / "FOLDER.TGA");
    EXPECT_EQ(show_name((dir_ / "FOLDER.TGA").string(), board_of(32)).cause, "not an ordinary file");
    TgaFields no_type = true_colour(2, 2);
    no_type.image_type = 0;
    EXPECT_EQ(show(test::tga_header_bytes(no_type) + pixel_data(12), board_of(32)).cause,
              "not a Targa file of a kind picload shows");
    EXPECT_EQ(show(test::tga_header_bytes(true_colour(8192, 1, 32)), board_of(32)).cause,
              "its lines are too long for picload");
    TestAllocator memory(larger_than(100));
    EXPECT_EQ(show(test::tga_header_bytes(true_colour(40, 2)) + pixel_data(240), board_of(32), false, 0, 0, &memory).cause,
              "not enough memory");
}

// Strips past the end of the data are zero indexes: they show colour 0.
TEST_F(LoadPicture, StripsPastTheDataShowTheFirstColour) {
    TgaFields f = mapped(2, 3, 3);
    const std::string map = {9, 8, 7, 1, 2, 3, 4, 5, 6};
    // The colour table, and one line of 2 board pixels a strip.
    int requests = 0;
    TestAllocator memory([&requests](std::size_t size) { return requests++ > 0 && size > 8; });
    Shown run = show(test::tga_header_bytes(f) + map + "\x01\x02", board_of(32), false, 0, 0, &memory);
    EXPECT_EQ(run.result, picture_incomplete);
    EXPECT_EQ(run.lines(), (Lines{"rect 0 0 1 0", "write 8", "rect 0 1 1 1", "write 8", "rect 0 2 1 2", "write 8"}));
    EXPECT_EQ(run.written(), (Bytes{1, 2, 3, 0, 4, 5, 6, 0, 9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0}));
}

TEST_F(LoadPicture, MissingFileIsMinusOne) {
    EXPECT_EQ(show_name((dir_ / "NOFILE").string(), board_of(32)).result, -1);
    EXPECT_EQ(show_name((dir_ / "NO*.TGA").string(), board_of(32)).result, -1);
}

TEST_F(LoadPicture, NameWithoutADotGetsTheExtensionAndIsFoundIgnoringCase) {
    test::write_file(dir_ / "ABCD0007.TGA", test::tga_header_bytes(true_colour(1, 1)) + "abc");
    Shown run = show_name((dir_ / "ABCD0007").string(), board_of(32));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.written(), (Bytes{'a', 'b', 'c', 0}));

    EXPECT_EQ(complete_file_name("ABCD0007"), "ABCD0007.tga");
    EXPECT_EQ(complete_file_name("ABCD0007.TGA"), "ABCD0007.TGA");
    EXPECT_EQ(complete_file_name("..\\ABCD0007"), "..\\ABCD0007");
    EXPECT_EQ(complete_file_name("v1.2/ABCD0007"), "v1.2/ABCD0007");
    EXPECT_EQ(complete_file_name(std::string(300, 'A')), std::string(300, 'A') + ".tga");
}

TEST_F(LoadPicture, HeadersTheViewerCannotShowAreMinusTwo) {
    struct Case {
        const char* what;
        TgaFields fields;
        BoardInfo board;
    };
    TgaFields no_type = true_colour(2, 2);
    no_type.image_type = 0;
    TgaFields wide_pixels = true_colour(2, 2, 40);
    TgaFields no_pixel_bits = true_colour(2, 2, 0);
    TgaFields no_pixel_bits_rle = no_pixel_bits;
    no_pixel_bits_rle.image_type = 10;
    TgaFields wide_index = true_colour(2, 2, 16);
    wide_index.image_type = 1;
    wide_index.cmap_type = 1;
    wide_index.cmap_length = 2;
    wide_index.cmap_entry_bits = 24;
    TgaFields big_map = wide_index;  // 700 entries of 3 bytes: beyond 2,048
    big_map.pixel_bits = 8;
    big_map.cmap_first = 600;
    big_map.cmap_length = 100;
    TgaFields big_after = big_map;  // 600 entries fit at 3 bytes, not at 4
    big_after.cmap_first = 0;
    big_after.cmap_length = 600;
    const Case cases[] = {
        {"image type 0", no_type, board_of(32)},
        {"40 bits per pixel", wide_pixels, board_of(32)},
        {"0 bits per pixel", no_pixel_bits, board_of(8)},
        {"0 bits per pixel, run-length", no_pixel_bits_rle, board_of(8)},
        {"16-bit indexes", wide_index, board_of(16)},
        {"map beyond the table", big_map, board_of(16)},
        {"map too big once widened", big_after, board_of(32)},
    };
    for (const Case& c : cases) {
        Shown run = show(test::tga_header_bytes(c.fields) + pixel_data(4000), c.board);
        EXPECT_EQ(run.result, -2) << c.what;
        EXPECT_EQ(run.lines(), Lines{}) << c.what;
    }
    big_after.cmap_length = 512;  // 512 * 4 = 2,048 fits exactly
    EXPECT_EQ(show(test::tga_header_bytes(big_after) + pixel_data(4000), board_of(32)).result, 0);
}

TEST_F(LoadPicture, ShortOfMemoryIsMinusThreeWithEverythingReleased) {
    const std::string mapped = mapped_image(0, 4, "\x01\x02");
    {
        TestAllocator memory(larger_than(2047));  // no colour table
        EXPECT_EQ(show(mapped, board_of(16), false, 0, 0, &memory).result, -3);
    }
    {
        int granted = 0;  // the colour table, then nothing
        TestAllocator memory([&granted](std::size_t) { return granted++ > 0; });
        EXPECT_EQ(show(mapped, board_of(16), false, 0, 0, &memory).result, -3);
    }
    const std::string raw = test::tga_header_bytes(true_colour(40, 2)) + pixel_data(240);
    {
        TestAllocator memory(larger_than(100));  // a line needs 160
        EXPECT_EQ(show(raw, board_of(32), false, 0, 0, &memory).result, -3);
        EXPECT_EQ(memory.requests,
                  (std::vector<std::size_t>{32767, 16384, 8192, 4096, 2048, 1024, 512, 256}));
    }
    {
        TestAllocator memory([](std::size_t) { return true; });
        EXPECT_EQ(show(test::tga_header_bytes(grey(1, 1)) + "x", board_of(8), false, 0, 0, &memory).result, -3);
        EXPECT_EQ(memory.requests.back(), 1u);
    }
    TgaFields rle_fields = true_colour(40, 2, 32);
    rle_fields.image_type = 10;
    const std::string rle = test::tga_header_bytes(rle_fields) + "\xFF" + std::string(4, '\x05');
    {
        TestAllocator memory(larger_than(100));  // no line buffer
        EXPECT_EQ(show(rle, board_of(32), false, 0, 0, &memory).result, -3);
    }
    {
        TestAllocator memory([](std::size_t size) { return size != 160; });  // no read buffer
        EXPECT_EQ(show(rle, board_of(32), false, 0, 0, &memory).result, -3);
        EXPECT_EQ(memory.requests.back(), 128u);
    }
    {
        TestAllocator memory([](std::size_t size) { return size > 512 && size != 160; });
        Shown run = show(rle, board_of(32), false, 0, 0, &memory);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(memory.requests, (std::vector<std::size_t>{32767, 16384, 8192, 4096, 2048, 1024, 512, 32768, 16384,
                                                             8192, 4096, 2048, 1024, 512}));
        EXPECT_EQ(run.written(), Bytes(2 * 40 * 4, 5));
    }
}

TEST_F(LoadPicture, LinesTooLongAreMinusThree) {
    // Uncompressed: more than 32,767 bytes a line. Shown-length: 65,536 or more.
    EXPECT_EQ(show(test::tga_header_bytes(true_colour(8192, 1, 32)), board_of(32)).result, -3);
    TgaFields rle = true_colour(16384, 1, 32);
    rle.image_type = 10;
    EXPECT_EQ(show(test::tga_header_bytes(rle), board_of(32)).result, -3);
    rle.width = 16383;
    Shown run = show(test::tga_header_bytes(rle) + std::string(16383 / 128 * 5 + 5, '\xFF'), board_of(32));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.lines(), (Lines{"rect 0 0 639 0", "write 2560"}));
}


// Faults between the viewer and the kernel, on the image file only: its
// open or its status can fail, its reads can be interrupted, come up short,
// or fail with EIO from some offset on, as a bad sector would make them.
struct ImageFaults {
    static inline std::string path;
    static inline int fd = -1;
    static inline int open_error = 0;
    static inline int status_error = 0;
    static inline long bad_from = -1;     // reads at or past this offset: EIO
    static inline bool interrupted = false;  // every other read: EINTR
    static inline std::size_t most = 0;   // bytes a read gives at most; 0 any
    static inline int reads = 0;

    static void clear(const std::string& image) {
        path = image;
        fd = -1;
        open_error = status_error = 0;
        bad_from = -1;
        interrupted = false;
        most = 0;
        reads = 0;
    }
    static const sys::Calls& calls() {
        static const sys::Calls table = [] {
            sys::Calls t = sys::real_calls();
            t.openat = openat;
            t.fstat = fstat;
            t.read = read;
            t.close = close;
            return t;
        }();
        return table;
    }
    static int openat(int dir, const char* name, int flags, mode_t mode) {
        if (name != path) return sys::real_calls().openat(dir, name, flags, mode);
        if (open_error != 0) {
            errno = open_error;
            return -1;
        }
        fd = sys::real_calls().openat(dir, name, flags, mode);
        return fd;
    }
    static int fstat(int at, struct stat* info) {
        if (at == fd && status_error != 0) {
            errno = status_error;
            return -1;
        }
        return sys::real_calls().fstat(at, info);
    }
    static ssize_t read(int at, void* into, size_t count) {
        if (at != fd) return sys::real_calls().read(at, into, count);
        if (interrupted && ++reads % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        if (bad_from >= 0) {
            const off_t position = sys::real_calls().lseek(at, 0, SEEK_CUR);
            if (position >= bad_from) {
                errno = EIO;
                return -1;
            }
            count = std::min<size_t>(count, static_cast<size_t>(bad_from - position));
        }
        if (most != 0) count = std::min(count, most);
        return sys::real_calls().read(at, into, count);
    }
    static int close(int at) {
        if (at == fd) fd = -1;
        return sys::real_calls().close(at);
    }
};

// What the user gets when the file system fails under the viewer: an
// interrupted or short read changes nothing; a read error shows what was
// read before it and zero pixels for the rest, like a file cut there, and
// says so; a file that cannot be opened, or whose header cannot be read,
// is "Error Reading File" (a negative result) and shows nothing.
TEST_F(LoadPicture, FileSystemFaultsGiveZerosForWhatWasNotReadOrNoPicture) {
    TgaFields grey_rle = grey(4, 3);
    grey_rle.image_type = 11;
    const std::string raw = test::tga_header_bytes(grey(4, 3)) + "abcdefghijkl";
    // 2 raw, a run of 3, 7 raw.
    const std::string rle = test::tga_header_bytes(grey_rle) + "\x01" "ab" "\x82" "c" "\x06" "fghijkl";
    const std::string zeros(12, '\0');

    struct Case {
        const char* what;
        const std::string& file;
        void (*fault)();
        int result;
        std::string written;
        std::string cause = "";
    };
    const std::string error = "read failed (Input/output error): ";
    const Case cases[] = {
        {"interrupted reads", raw, [] { ImageFaults::interrupted = true; }, 0, "abcdefghijkl"},
        {"interrupted reads, run-length", rle, [] { ImageFaults::interrupted = true; }, 0, "abcccfghijkl"},
        {"reads of one byte", raw, [] { ImageFaults::most = 1; }, 0, "abcdefghijkl"},
        {"reads of one byte, run-length", rle, [] { ImageFaults::most = 1; }, 0, "abcccfghijkl"},
        {"both at once", rle, [] { ImageFaults::interrupted = true; ImageFaults::most = 2; }, 0, "abcccfghijkl"},
        {"read error in the pixels", raw, [] { ImageFaults::bad_from = 18 + 5; }, picture_incomplete,
         "abcde" + zeros.substr(5), error + "lines 2 to 3 of 3 are missing"},
        {"read error in the packets", rle, [] { ImageFaults::bad_from = 18 + 5; }, picture_incomplete,
         "abccc" + zeros.substr(5), error + "lines 2 to 3 of 3 are missing"},
        {"read error from the first byte", raw, [] { ImageFaults::bad_from = 0; }, picture_rejected, "",
         error + "18 of the 18 header bytes are missing"},
        {"open refused", raw, [] { ImageFaults::open_error = EACCES; }, picture_not_opened, "", "Permission denied"},
        {"open fails", raw, [] { ImageFaults::open_error = EIO; }, picture_not_opened, "", "Input/output error"},
        {"status fails", raw, [] { ImageFaults::status_error = EIO; }, picture_not_opened, "", "Input/output error"},
    };
    const std::string image = (dir_ / "PIC.TGA").string();
    for (const Case& c : cases) {
        test::write_file(image, c.file);
        ImageFaults::clear(image);
        c.fault();
        sys::ScopedCalls faults(ImageFaults::calls());
        Shown run = show_name(image, board_of(8));
        EXPECT_EQ(run.result, c.result) << c.what;
        EXPECT_EQ(run.cause, c.cause) << c.what;
        EXPECT_EQ(test::as_text(run.written()), c.written) << c.what;
        if (c.result < 0 && c.result != picture_incomplete) {
            EXPECT_EQ(run.lines(), Lines{}) << c.what;
        }
    }
}

}  // namespace
}  // namespace seq
