// Fuzz target: one Targa file, read from memory, through load_picture to a
// board transport that checks every call.
//
// Input: the file's bytes, then an options record of 8 bytes (inputs of
// fewer than 8 bytes are all file, with the default options):
//
//   end-8  1  board pixel size: 8, 16, 24, 32 bits by value % 4
//   end-7  2  board width: value % 650 - 50 (a board may report nonsense);
//             board height: value / 650 * 5 - 20, not told when 0 or less
//   end-5  1  bit 0: position given; bits 1-3: memory, see memory_limit()
//   end-4  2  x, end-2  2  y (signed, used when the position is given)
//
// Invariants, beyond no crash: the result is one of the documented ones
// (-1 cannot happen, the image is open), -4 (drawn, but the file ends
// early) exactly for an uncompressed image whose file is shorter than its
// header, map and lines, and for any image whose header or map is cut, and
// else drawn like 0 or 1; no line of 0-bit pixels, which
// would carry stale memory; every block is released, and released once;
// at most one colour load, only on an 8-bit board, inside the 256
// entries, before any line: the image's own map only with result 1 (or a
// -3 that comes after it), else the grey ramp, which goes before the first
// grey byte and never for a refused image;
// nothing is sent that the board would drop: rectangles start at the
// placement column or column 0, whichever is further right, and end inside
// the board, every line sent lands on a row from 0 to below the board's
// height (or 32768), in file order, and exactly the lines that land go out
// (none after a failure); every write is one rectangle row wide and the
// rectangle holds as many rows as are written;
// where pixels pass unchanged (no colour map lookup, no grey with alpha,
// the file's and the board's pixel sizes equal) every line sent is the
// file's line, decoded independently here, with zeros where the file ends,
// turned round for the right-hand origins.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/board/link/board_transport.h"
#include "tests/fuzz/fuzz_check.h"
#include "viewer/allocator.h"
#include "viewer/board_protocol.h"
#include "viewer/image_file.h"
#include "viewer/load_picture.h"

namespace {

using namespace seq;

constexpr std::size_t options_size = 8;

struct Options {
    int board_bits = 16;
    int board_width = 512;
    int board_height = 0;  // 0: the board does not say
    bool use_position = false;
    unsigned memory = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

Options read_options(const std::uint8_t* p) {
    Options o;
    o.board_bits = 8 * (1 + p[0] % 4);
    o.board_width = word(p + 1) % 650 - 50;
    o.board_height = std::max(word(p + 1) / 650 * 5 - 20, 0);
    o.use_position = (p[3] & 1) != 0;
    o.memory = (p[3] >> 1) & 7;
    o.x = static_cast<std::int16_t>(word(p + 4));
    o.y = static_cast<std::int16_t>(word(p + 6));
    return o;
}

// Blocks above the limit are refused: 0 none; then sizes from one byte to
// just below the largest strip, to drive the halving and the -3 paths.
std::size_t memory_limit(unsigned memory) {
    static constexpr std::size_t limits[8] = {SIZE_MAX, 0, 1, 127, 600, 2047, 8191, 20000};
    return limits[memory];
}

class CountingAllocator final : public Allocator {
public:
    explicit CountingAllocator(std::size_t limit) : limit_(limit) {}
    std::uint8_t* allocate(std::size_t size) override {
        if (size > limit_) return nullptr;
        auto* block = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
        // Stale bytes that must never reach the board.
        std::memset(block, 0xA5, size);
        held_[block] = size;
        return block;
    }
    void release(std::uint8_t* block, std::size_t size) override {
        auto found = held_.find(block);
        FUZZ_CHECK(found != held_.end(), "release of a block not held");
        FUZZ_CHECK(found->second == size, "released with size %zu, allocated %zu", size, found->second);
        held_.erase(found);
        std::free(block);
    }
    std::size_t held() const { return held_.size(); }

private:
    std::size_t limit_;
    std::map<std::uint8_t*, std::size_t> held_;
};

std::uint8_t byte_at(const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    return at < size ? data[at] : 0;
}

// The file's pixels line by line, from where the image data starts, with
// zeros past the end of the file; a run-length image decoded packet by
// packet in one pass, independently of the viewer's reader.
class ReferenceLines {
public:
    ReferenceLines(const std::uint8_t* data, std::size_t size, std::uint64_t start, bool run_length,
                   std::size_t pixel_bytes, std::size_t line_bytes)
        : data_(data), size_(size), at_(start), run_length_(run_length), pixel_bytes_(pixel_bytes),
          line_(line_bytes), value_(pixel_bytes) {}

    // Line i of the file; lines are asked for in increasing order.
    const std::vector<std::uint8_t>& at(int i) {
        while (next_line_ <= i) {
            next();
            ++next_line_;
        }
        return line_;
    }

private:
    // The next line of the file.
    const std::vector<std::uint8_t>& next() {
        if (!run_length_) {
            // Block copies: a huge image claimed by a small file is mostly zeros.
            const std::uint64_t from = std::min<std::uint64_t>(at_, size_);
            const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - from, line_.size()));
            std::memcpy(line_.data(), data_ + from, have);
            std::memset(line_.data() + have, 0, line_.size() - have);
            at_ += line_.size();
            return line_;
        }
        if (zeros_) return line_;
        std::size_t filled = 0;
        while (filled < line_.size()) {
            if (left_ == 0) {
                if (at_ >= size_) {  // past the file: zeros from here on
                    std::fill(line_.begin() + static_cast<std::ptrdiff_t>(filled), line_.end(), 0);
                    zeros_ = filled == 0;
                    break;
                }
                const std::uint8_t header = data_[at_++];
                run_ = (header & 0x80) != 0;
                left_ = ((header & 0x7Fu) + 1) * pixel_bytes_;
                done_ = 0;
                for (std::size_t b = 0; run_ && b < pixel_bytes_; ++b) value_[b] = byte_at(data_, size_, at_++);
            }
            const std::size_t n = std::min(left_, line_.size() - filled);
            for (std::size_t i = 0; i < n; ++i)
                line_[filled + i] = run_ ? value_[(done_ + i) % pixel_bytes_] : byte_at(data_, size_, at_ + i);
            if (!run_) at_ += n;
            left_ -= n;
            done_ += n;
            filled += n;
        }
        return line_;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t at_;
    bool run_length_;
    std::size_t pixel_bytes_;
    std::vector<std::uint8_t> line_;
    int next_line_ = 0;
    std::size_t left_ = 0;  // bytes of the current packet's pixels still to hand out
    std::size_t done_ = 0;  // and those already handed out
    bool run_ = false;
    bool zeros_ = false;  // the line holds zeros, and so will every later one
    std::vector<std::uint8_t> value_;  // a run's pixel
};

struct Expectation {
    Options options;
    int board_size = 0;       // B
    int file_pixel_bytes = 0;  // F
    int placement_x = 0;
    int placement_y = 0;
    int sent_width = 0;       // W: up to the board's right edge
    int first_column = 0;     // what lands: from column 0 at the least
    int landing_width = 0;
    int row_end = 32768;      // rows from 0 to below this land
    int landing_lines = 0;    // lines whose rows land
    bool top_down = false;
    int height = 0;
    bool check_lines = false;  // pixels pass unchanged: compare line by line
    bool mirrored = false;     // lines stored right to left, sent turned round
    bool board_table = false;  // the image's map goes to an 8-bit board's table
    bool grey_ramp = false;    // grey bytes for an 8-bit board: the ramp goes first
    bool run_length = false;
    bool pixels_shown = false;     // width and height above 0
    std::uint64_t data_start = 0;  // where the pixels begin: behind header, ID and map
    std::uint64_t data_end = 0;    // where uncompressed pixels end
    std::size_t file_size = 0;
    std::optional<ReferenceLines> lines;
};

class CheckingTransport final : public BoardTransport {
public:
    explicit CheckingTransport(Expectation& e) : e_(e) {}

    bool open() override { return true; }
    bool get_device_info(std::uint16_t& info) override {
        info = 0x80;
        return true;
    }
    bool set_device_info(std::uint16_t) override { return true; }
    bool receive_control(std::span<const std::uint8_t, control_block_size>,
                         std::span<std::uint8_t>) override {
        return true;
    }
    bool close() override { return true; }

    bool send_control(std::span<const std::uint8_t, control_block_size> block,
                      std::span<const std::uint8_t> data) override {
        const int code = word(&block[0]);
        FUZZ_CHECK(word(&block[28]) == wire::block_mark, "control block without its mark");
        if (code == 3) {
            const auto x0 = static_cast<std::int16_t>(word(&block[2]));
            const auto x1 = static_cast<std::int16_t>(word(&block[4]));
            const auto y0 = static_cast<std::int16_t>(word(&block[6]));
            const auto y1 = static_cast<std::int16_t>(word(&block[8]));
            FUZZ_CHECK(e_.landing_width > 0, "a rectangle although no column lands on the board");
            FUZZ_CHECK(x0 == e_.first_column, "rectangle from column %d, placement %d", x0, e_.placement_x);
            FUZZ_CHECK(x1 == e_.placement_x + e_.sent_width - 1, "rectangle %d..%d, sent width %d", x0, x1,
                       e_.sent_width);
            FUZZ_CHECK(x1 < e_.options.board_width, "rectangle past the board's right edge");
            FUZZ_CHECK(y1 >= y0, "rectangle rows %d..%d run downwards", y0, y1);
            FUZZ_CHECK(y0 >= 0 && y0 < e_.row_end, "rectangle from row %d, off the board", y0);
            rows_left_ = y1 - y0 + 1;
            next_row_ = y0;
            ++rectangles;
        } else if (code == 9) {
            FUZZ_CHECK(e_.options.board_bits == 8, "colour table loaded on a %d-bit board", e_.options.board_bits);
            const int first = word(&block[22]);
            const int bytes = word(&block[26]);
            FUZZ_CHECK(bytes == static_cast<int>(data.size()), "count %d, %zu bytes sent", bytes, data.size());
            FUZZ_CHECK(bytes % 3 == 0 && bytes > 0, "colour data of %d bytes", bytes);
            FUZZ_CHECK(first + bytes / 3 <= 256, "colours %d..%d past the table", first, first + bytes / 3 - 1);
            FUZZ_CHECK(lines_written == 0, "colours loaded after %d lines", lines_written);
            if (e_.grey_ramp) {
                FUZZ_CHECK(first == 0 && bytes == 768, "grey ramp of entries %d.. and %d bytes", first, bytes);
                for (int i = 0; i < bytes; ++i) {
                    const std::uint8_t grey = data[static_cast<std::size_t>(i)];
                    FUZZ_CHECK(grey == i / 3, "grey ramp byte %d is %d", i, grey);
                }
            } else {
                FUZZ_CHECK(e_.board_table, "colours loaded for an image whose map is looked up");
            }
            ++colour_loads;
        } else {
            FUZZ_CHECK(false, "unexpected command %d", code);
        }
        return true;
    }

    bool write(std::span<const std::uint8_t> bytes) override {
        FUZZ_CHECK(rectangles > 0, "a write before any rectangle");
        FUZZ_CHECK(rows_left_ > 0, "more writes than the rectangle has rows");
        --rows_left_;
        const int board_row = next_row_++;
        FUZZ_CHECK(board_row >= 0 && board_row < e_.row_end, "a line for row %d, off the board", board_row);
        const int line = e_.top_down ? e_.placement_y + e_.height - 1 - board_row : board_row - e_.placement_y;
        FUZZ_CHECK(line >= 0 && line < e_.height && line > last_line_, "line %d after line %d", line, last_line_);
        last_line_ = line;
        const std::size_t row = static_cast<std::size_t>(e_.landing_width) * static_cast<std::size_t>(e_.board_size);
        FUZZ_CHECK(bytes.size() == row, "a write of %zu bytes, rows are %zu", bytes.size(), row);
        FUZZ_CHECK(lines_written < e_.landing_lines, "more lines than the %d that land", e_.landing_lines);
        FUZZ_CHECK(!e_.grey_ramp || colour_loads == 1, "grey bytes sent before the grey ramp");
        if (e_.check_lines) {
            std::vector<std::uint8_t> want = e_.lines->at(line);
            if (e_.mirrored) {
                const auto size = static_cast<std::size_t>(e_.board_size);
                for (std::size_t i = 0, j = want.size() / size - 1; i < j; ++i, --j)
                    std::swap_ranges(want.data() + i * size, want.data() + (i + 1) * size, want.data() + j * size);
            }
            const auto skipped = static_cast<std::size_t>(e_.first_column - e_.placement_x) *
                                 static_cast<std::size_t>(e_.board_size);
            FUZZ_CHECK(std::memcmp(bytes.data(), want.data() + skipped, bytes.size()) == 0,
                       "line %d differs from the file", line);
        }
        ++lines_written;
        return true;
    }

    int rectangles = 0;
    int colour_loads = 0;
    int lines_written = 0;

private:
    Expectation& e_;
    int rows_left_ = 0;
    int next_row_ = 0;    // the board row of the next write
    int last_line_ = -1;  // the file line of the last write
};

Expectation expect(const std::uint8_t* file, std::size_t size, const Options& o) {
    Expectation e;
    e.options = o;
    auto h = [&](std::size_t at) { return byte_at(file, size, at); };
    const unsigned id_length = h(0), cmap_type = h(1), image_type = h(2);
    const unsigned cmap_length = static_cast<unsigned>(h(5) | h(6) << 8), entry_bits = h(7);
    const auto x_origin = static_cast<std::int16_t>(h(8) | h(9) << 8);
    const auto y_origin = static_cast<std::int16_t>(h(10) | h(11) << 8);
    const unsigned width = static_cast<unsigned>(h(12) | h(13) << 8);
    e.height = static_cast<std::int16_t>(h(14) | h(15) << 8);
    const int file_size = (h(16) + 7) / 8;
    e.file_pixel_bytes = file_size;
    e.board_size = o.board_bits / 8 == 3 ? 4 : o.board_bits / 8;
    e.placement_x = o.use_position ? o.x : x_origin;
    e.placement_y = o.use_position ? o.y : y_origin;
    e.sent_width = std::min(static_cast<int>(width), o.board_width - e.placement_x);
    e.first_column = std::max(e.placement_x, 0);
    e.landing_width = e.placement_x + e.sent_width - e.first_column;
    e.top_down = (h(17) & 0x20) != 0;
    if (o.board_height > 0) e.row_end = std::min(o.board_height, 32768);
    for (int i = 0; i < e.height; ++i) {
        const int row = e.top_down ? e.placement_y + e.height - 1 - i : e.placement_y + i;
        if (row >= 0 && row < e.row_end) ++e.landing_lines;
    }

    const bool mapped_type = image_type == 1 || image_type == 9;
    const bool looked_up = mapped_type && cmap_type == 1 && cmap_length != 0;
    const unsigned cmap_first = static_cast<unsigned>(h(3) | h(4) << 8);
    const int map_size = static_cast<int>((entry_bits + 7) / 8);
    e.board_table = looked_up && o.board_bits == 8 && map_size != 1 && cmap_first + cmap_length <= 256;
    e.grey_ramp = o.board_bits == 8 && !e.board_table;
    e.mirrored = (h(17) & 0x10) != 0;
    // Grey with alpha is converted even where the sizes agree.
    const bool grey_alpha = (image_type == 3 || image_type == 11) && file_size == 2;
    const bool run_length = image_type > 8;
    e.run_length = run_length;
    e.pixels_shown = width > 0 && e.height > 0;
    e.data_start = 18 + id_length;
    if (cmap_type == 1 && cmap_length != 0) e.data_start += std::uint64_t{(entry_bits + 7) / 8} * cmap_length;
    e.data_end = e.data_start + (e.height > 0 ? std::uint64_t{width} * static_cast<std::uint64_t>(file_size) *
                                                    static_cast<std::uint64_t>(e.height)
                                              : 0);
    e.file_size = size;
    e.check_lines = !looked_up && !grey_alpha && file_size == e.board_size && file_size <= 4 &&
                    e.landing_width > 0 && e.landing_lines > 0 && width > 0;
    if (e.check_lines) {
        std::uint64_t start = 18 + id_length;
        if (cmap_type == 1 && cmap_length != 0) start += std::uint64_t{(entry_bits + 7) / 8} * cmap_length;
        e.lines.emplace(file, size, start, run_length, static_cast<std::size_t>(file_size),
                        std::size_t{width} * static_cast<std::size_t>(file_size));
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Options options;
    std::size_t file_size = size;
    if (size >= options_size) {
        file_size = size - options_size;
        options = read_options(data + file_size);
    }
    MemoryReader image({data, file_size});

    Expectation e = expect(data, file_size, options);
    CheckingTransport transport(e);
    Board board(transport);
    BoardInfo info;
    info.board_bits = static_cast<std::uint16_t>(options.board_bits);
    info.board_width = static_cast<std::int16_t>(options.board_width);
    info.board_height = static_cast<std::int16_t>(options.board_height);
    int result = 0;
    {
        CountingAllocator allocator(memory_limit(options.memory));
        result = load_picture(board, info, image, options.use_position, options.x, options.y, allocator);
        FUZZ_CHECK(allocator.held() == 0, "%zu blocks still held after load_picture", allocator.held());
    }
    FUZZ_CHECK(result == picture_shown || result == picture_shown_with_colours ||
                   result == picture_rejected || result == picture_out_of_memory || result == picture_incomplete,
               "result %d", result);
    const bool drawn = result >= 0 || result == picture_incomplete;
    if (drawn && e.pixels_shown) {
        if (!e.run_length)
            FUZZ_CHECK((result == picture_incomplete) == (e.file_size < e.data_end),
                       "result %d for %zu bytes of an uncompressed file that needs %llu", result, e.file_size,
                       static_cast<unsigned long long>(e.data_end));
        else if (e.file_size < e.data_start)
            FUZZ_CHECK(result == picture_incomplete, "result %d for a run-length file cut before its data", result);
        if (e.board_table && result == picture_incomplete)
            FUZZ_CHECK(transport.colour_loads == 1, "%d colour loads for a mapped image drawn", transport.colour_loads);
    }
    // The colour table goes to the board before the strip buffer is
    // allocated, so a -3 may follow a colour load; nothing else may.
    FUZZ_CHECK(transport.colour_loads <= 1, "%d colour loads", transport.colour_loads);
    if (e.board_table && (result == picture_shown_with_colours || result == picture_shown || result == picture_rejected))
        FUZZ_CHECK((result == picture_shown_with_colours) == (transport.colour_loads == 1),
                   "result %d after %d colour loads", result, transport.colour_loads);
    if (!e.board_table) FUZZ_CHECK(result != picture_shown_with_colours, "result 1 without the image's colours");
    if (e.grey_ramp && !drawn) FUZZ_CHECK(transport.colour_loads == 0, "grey ramp loaded for a refused image");
    if (!drawn) FUZZ_CHECK(transport.lines_written == 0, "lines sent although the result is %d", result);
    // Pixels of 0 bits bring no data: lines of them would be stale memory.
    if (e.file_pixel_bytes == 0) FUZZ_CHECK(transport.lines_written == 0, "lines sent for 0-bit pixels");
    if (drawn) {
        const int landing = e.landing_width > 0 ? e.landing_lines : 0;
        FUZZ_CHECK(transport.lines_written == landing, "%d of the %d lines that land sent", transport.lines_written,
                   landing);
    }
    if (e.grey_ramp && transport.colour_loads > 0)
        FUZZ_CHECK(transport.lines_written > 0, "grey ramp loaded, but nothing drawn");
    return 0;
}
