#include "viewer/load_picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "viewer/image_file.h"
#include "viewer/pixel_convert.h"
#include "viewer/rle_reader.h"
#include "viewer/tga_header.h"

namespace seq {

namespace {

constexpr std::size_t colour_table_size = 2048;
constexpr std::size_t largest_strip = 32767;
// A line's byte count travels as a 16-bit value.
constexpr std::uint64_t largest_line = 65535;
constexpr int largest_row = std::numeric_limits<std::int16_t>::max();

enum class ColourPath {
    none,         // pixels are grey or true colour (or a map without entries)
    lookup,       // indexes looked up in the colour table, converted to board pixels
    board_table,  // the map goes to the board's own colour table; indexes sent as they are
};

// What the header and the board decide, worked out once. Sizes are wide so
// that no header can make them wrap.
struct Layout {
    int board_size = 0;  // B: bytes per board pixel (a 24-bit board takes 4)
    int file_size = 0;   // F: bytes per file pixel
    int map_size = 0;    // M: bytes per colour map entry
    int x = 0, y = 0;    // board column and row of the lower-left corner
    std::uint32_t map_entries = 0;  // cmap_first + cmap_length
    std::uint64_t map_bytes = 0;    // M * cmap_length, as stored in the file
    std::uint64_t line_bytes = 0;   // L: room for one line before and after conversion
    int sent_width = 0;             // W: the columns up to the board's right edge
    // What lands on the board: columns left of 0 and rows below 0 or above
    // the board's top (or beyond a 16-bit row number) would be dropped by
    // the board, so they are not sent.
    int first_column = 0;    // the first board column that gets a pixel
    int landing_width = 0;   // how many columns from there; 0 or less: none
    int first_line = 0;      // the image lines (in file order) that land
    int end_line = 0;
    ColourPath colours = ColourPath::none;
    bool run_length = false;
    // Grey with alpha, 2 bytes a pixel: the grey byte, then the alpha byte.
    // Read as 5-5-5 colour words it would show in false colours.
    bool grey_alpha = false;
    // Right-hand origins store each line right to left.
    bool mirrored = false;
    // The bytes sent are grey levels for an 8-bit board, which shows them
    // through its colour table: the table an earlier mapped image loaded
    // stays there, so the grey ramp goes first.
    bool grey_ramp = false;
};

Layout work_out_layout(const TgaHeader& h, const BoardInfo& info, bool use_position,
                       std::int16_t x, std::int16_t y) {
    Layout l;
    l.board_size = info.board_bits / 8;
    if (l.board_size == 3) l.board_size = 4;
    l.file_size = (h.pixel_bits + 7) / 8;
    l.map_size = (h.cmap_entry_bits + 7) / 8;
    l.x = use_position ? x : h.x_origin;
    l.y = use_position ? y : h.y_origin;
    l.map_entries = std::uint32_t{h.cmap_first} + h.cmap_length;
    l.map_bytes = std::uint64_t(l.map_size) * h.cmap_length;
    l.line_bytes = std::uint64_t{h.width} * static_cast<std::uint64_t>(std::max(l.file_size, l.board_size));
    l.run_length = h.image_type > 8;
    l.sent_width = std::min(int{h.width}, info.board_width - l.x);
    l.first_column = std::max(l.x, 0);
    l.landing_width = l.x + l.sent_width - l.first_column;
    const int row_end = info.board_height > 0 ? std::min(int{info.board_height}, largest_row + 1) : largest_row + 1;
    if ((h.descriptor & origin_top) != 0) {  // line i on row y + height - 1 - i
        l.first_line = std::max(0, l.y + h.height - row_end);
        l.end_line = std::min(int{h.height}, l.y + h.height);
    } else {  // line i on row y + i
        l.first_line = std::max(0, -l.y);
        l.end_line = std::min(int{h.height}, row_end - l.y);
    }

    // A colour-mapped image without map entries is shown like a grey one.
    if (is_colour_mapped(h) && h.cmap_type == 1 && h.cmap_length != 0) {
        bool board_table = l.map_size != l.board_size && info.board_bits == 8 && l.map_entries <= 256;
        l.colours = board_table ? ColourPath::board_table : ColourPath::lookup;
    }
    l.grey_alpha = (h.image_type == 3 || h.image_type == 11) && l.file_size == 2;
    l.mirrored = (h.descriptor & origin_right) != 0;
    // A table that holds the ramp already (as the board says at the open)
    // needs no second load.
    l.grey_ramp = info.board_bits == 8 && l.colours != ColourPath::board_table && !info.board_grey_ramp;
    return l;
}

// The size the colour table's entries end up with.
int table_entry_size(const Layout& l) {
    return l.colours == ColourPath::board_table ? 3 : l.board_size;
}

// Images the conversions cannot handle: pixels of 0 bits (nothing would
// ever fill the lines, and the board would be sent whatever the buffer
// held) or above 32 bits, indexes above 8 bits (one index byte is read per
// pixel), and a map that does not fit the colour table before or after its
// conversion.
bool showable(const TgaHeader& h, const Layout& l) {
    if (l.file_size == 0 || l.file_size > 4) return false;
    if (is_colour_mapped(h) && h.pixel_bits > 8) return false;
    if (l.colours != ColourPath::none) {
        auto widest = static_cast<std::uint64_t>(std::max(l.map_size, table_entry_size(l)));
        if (l.map_entries * widest > colour_table_size) return false;
    }
    return true;
}

// What is missing from a file that ends early (or whose read failed), as
// the user is told it.
std::string missing_lines(int first, int height) {
    const std::string of = " of " + std::to_string(height);
    if (first == height) return "line " + std::to_string(first) + of + " is missing";
    return "lines " + std::to_string(first) + " to " + std::to_string(height) + of + " are missing";
}

std::string missing_part(std::uint64_t missing, std::uint64_t whole, const char* of_what) {
    return std::to_string(missing) + " of the " + std::to_string(whole) + " " + of_what + " are missing";
}

// One image on its way to the board. Members are released in reverse
// order of declaration: run-length reader, colour table, strip buffer; the
// file is its caller's and outlives it.
class Transfer {
public:
    Transfer(Board& board, Allocator& allocator, SeekableReader& file, const TgaHeader& header,
             const Layout& layout)
        : board_(board), allocator_(allocator), header_(header), layout_(layout), file_(file) {}

    int prepare_colours();
    int get_strip_buffer();
    void send_strips();
    // The first thing the file did not supply, worded for the user; ""
    // while nothing is missing.
    void note_missing(const std::string& what);
    // What is known to be missing before the transfer begins (a header cut
    // short), worded in full.
    void missing_already(std::string why) { missing_ = std::move(why); }
    const std::string& missing() const { return missing_; }

private:
    bool fill_strip(int done);
    bool skip_strip();
    void convert_strip();
    void send_lines(int done);

    Board& board_;
    Allocator& allocator_;
    const TgaHeader& header_;
    Layout layout_;
    bool mapped_ = false;
    bool convert_ = false;
    // Run-length pixels are converted as they are decoded, in one pass.
    bool convert_while_decoding_ = false;
    std::size_t lines_per_strip_ = 0;  // N
    std::string missing_;

    SeekableReader& file_;
    Buffer strip_;
    Buffer table_;
    RleReader rle_;
};

// Reads the colour map into the colour table (each entry at its own index)
// or skips it, and readies the table for the board. 0, 1 after loading the
// board's colour table, or -3.
int Transfer::prepare_colours() {
    const TgaHeader& h = header_;
    const Layout& l = layout_;
    if (is_colour_mapped(h)) {
        table_ = Buffer::allocate(allocator_, colour_table_size);
        if (!table_) return picture_out_of_memory;
        std::memset(table_.data(), 0, table_.size());
    }
    if (h.cmap_type == 1 && h.cmap_length != 0) {
        // Where the map begins: just behind the header and image ID.
        const std::uint64_t map_start = tga_header_size + h.id_length;
        std::uint64_t got = 0;
        if (l.colours == ColourPath::none) {
            file_.skip(l.map_bytes);
            got = file_.size() > map_start ? std::min(l.map_bytes, file_.size() - map_start) : 0;
        } else {
            got = file_.read(table_.bytes().subspan(std::size_t{h.cmap_first} * static_cast<std::size_t>(l.map_size), l.map_bytes));
        }
        if (got < l.map_bytes) {
            const auto entry = static_cast<std::uint64_t>(std::max(l.map_size, 1));
            note_missing(missing_part(h.cmap_length - got / entry, h.cmap_length, "colour map entries"));
        }
    }

    int result = picture_shown;
    switch (l.colours) {
    case ColourPath::none:
        convert_ = l.grey_alpha || l.file_size != l.board_size;
        break;
    case ColourPath::lookup:
        mapped_ = true;
        convert_pixels(table_.bytes(), l.map_entries, l.map_size, l.board_size);
        break;
    case ColourPath::board_table: {
        // The board takes red, green, blue; the converted table holds blue,
        // green, red.
        convert_pixels(table_.bytes(), l.map_entries, l.map_size, 3);
        std::span<std::uint8_t> used = table_.bytes().subspan(std::size_t{h.cmap_first} * 3,
                                                             std::size_t{h.cmap_length} * 3);
        for (std::size_t i = 0; i < used.size(); i += 3) std::swap(used[i], used[i + 2]);
        board_.board_load_colours(used, h.cmap_first, static_cast<std::uint16_t>(used.size()));
        result = picture_shown_with_colours;
        break;
    }
    }
    return result;
}

// As many lines as fit in 32,767 bytes, halving while memory is short. A
// run-length image goes in strips too: bottom-up, a strip is one rectangle
// on the board, where a line each cost a rectangle each and, every 64 of
// them, a wait for the board's answers. Its lines may be up to 65,535
// bytes, and when no strip can be had it makes do with one line.
int Transfer::get_strip_buffer() {
    std::size_t line = layout_.line_bytes;
    for (std::size_t size = largest_strip; line <= size; size = (size + 1) / 2) {
        strip_ = Buffer::allocate(allocator_, size);
        if (strip_ || size == 1) break;
    }
    if (!strip_ && layout_.run_length) strip_ = Buffer::allocate(allocator_, line);
    if (!strip_) return picture_out_of_memory;
    if (layout_.run_length) {
        if (rle_.rle_open(file_, layout_.file_size, allocator_) != 0) return picture_out_of_memory;
        convert_while_decoding_ = convert_;
    }
    lines_per_strip_ = strip_.size() / line;
    // Uncompressed lines have their place in the file: whether they are all
    // there shows in its size, also for lines that are never read because
    // they land nowhere.
    if (!layout_.run_length && header_.height > 0) {
        const std::uint64_t start = tga_header_size + header_.id_length +
                                    (header_.cmap_type == 1 && header_.cmap_length != 0 ? layout_.map_bytes : 0);
        const std::uint64_t file_line = std::uint64_t{header_.width} * static_cast<std::uint64_t>(layout_.file_size);
        const std::uint64_t size = file_.size();
        if (size < start + file_line * static_cast<std::uint64_t>(header_.height)) {
            const std::uint64_t whole_lines = size > start ? (size - start) / file_line : 0;
            note_missing(missing_lines(static_cast<int>(whole_lines) + 1, header_.height));
        }
    }
    return picture_shown;
}

void Transfer::note_missing(const std::string& what) {
    if (!missing_.empty()) return;
    const sys::Error error = file_.read_error();
    missing_ = (error.code() != 0 ? "read failed (" + error.text() + "): " : std::string("ends early: ")) + what;
}

// Only the bytes the file supplies are used: the rest of a strip is zero,
// never what the buffer held before. True when nothing of the strip came
// from the file: the data have run out, and every later strip is zeros too.
// The strip begins with image line `done`.
bool Transfer::fill_strip(int done) {
    std::size_t pixels = lines_per_strip_ * header_.width;
    if (layout_.run_length) {
        // Line by line, so that the first line the stream did not supply
        // is known; and no further than the last line that lands (the
        // strip's other lines are never sent), so that a stream is judged
        // only as far as it is shown.
        const bool beyond_data = rle_.rle_at_end();
        const int lines = std::min(static_cast<int>(lines_per_strip_), layout_.end_line - done);
        const std::size_t width = header_.width;
        const auto out_size = static_cast<std::size_t>(convert_while_decoding_ ? layout_.board_size : layout_.file_size);
        for (int i = 0; i < lines; ++i) {
            std::uint8_t* line = strip_.data() + static_cast<std::size_t>(i) * width * out_size;
            if (convert_while_decoding_)
                rle_.rle_read_converted(line, width, layout_.board_size, layout_.grey_alpha);
            else
                rle_.rle_read(line, width);
            if (rle_.rle_ran_out()) note_missing(missing_lines(done + i + 1, header_.height));
        }
        return beyond_data;
    }
    std::size_t want = pixels * static_cast<std::size_t>(layout_.file_size);
    std::size_t got = file_.read(strip_.bytes().first(want));
    std::memset(strip_.data() + got, 0, want - got);
    // The last strip may ask for more lines than the image has left.
    const std::size_t file_line = std::size_t{header_.width} * static_cast<std::size_t>(layout_.file_size);
    const auto lines = std::min(lines_per_strip_, static_cast<std::size_t>(header_.height - done));
    if (got < lines * file_line) note_missing(missing_lines(done + static_cast<int>(got / file_line) + 1, header_.height));
    return got == 0;
}

// A strip of uncompressed lines that land nowhere: the file moves past it.
// False when that cannot be done and the strip must be read instead.
bool Transfer::skip_strip() {
    if (layout_.run_length) return false;
    return file_.skip(lines_per_strip_ * header_.width * static_cast<std::size_t>(layout_.file_size));
}

// The strip's pixels as the board takes them, each line left to right.
void Transfer::convert_strip() {
    const Layout& l = layout_;
    std::size_t pixels = lines_per_strip_ * header_.width;
    if (mapped_) map_pixels(strip_.bytes(), table_.bytes(), pixels, l.board_size);
    if (convert_ && !convert_while_decoding_) {
        if (l.grey_alpha)
            convert_grey_alpha(strip_.bytes(), pixels, l.board_size);
        else
            convert_pixels(strip_.bytes(), pixels, l.file_size, l.board_size);
    }
    if (l.mirrored) {
        const std::size_t stride = std::size_t{header_.width} * static_cast<std::size_t>(l.board_size);
        for (std::size_t i = 0; i < lines_per_strip_; ++i)
            mirror_pixels(strip_.bytes().subspan(i * stride, stride), header_.width, l.board_size);
    }
}

// The grey ramp: entry i is red, green and blue i.
constexpr std::array<std::uint8_t, 768> grey_ramp = [] {
    std::array<std::uint8_t, 768> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i / 3);
    return ramp;
}();

void Transfer::send_strips() {
    // A placement at or beyond the board's right edge leaves no column to send.
    const Layout& l = layout_;
    // Nothing lands: nothing is sent, and nothing more is read.
    if (l.landing_width <= 0 || l.first_line >= l.end_line) return;
    if (l.grey_ramp)
        board_.board_load_colours(grey_ramp, 0, static_cast<std::uint16_t>(grey_ramp.size()));
    const auto lines = static_cast<int>(lines_per_strip_);
    // Once the file has run out, a strip of zeros converts to the same board
    // pixels every time: it is made once and sent again, so a few header
    // bytes that claim a huge image cost only the sending. Reading stops
    // after the last line that lands; the uncompressed lines before the
    // first one are passed over unread, the run-length ones decoded (such a
    // stream cannot be entered in the middle) but not converted or sent.
    bool beyond_data = false;
    for (int done = 0; done < l.end_line; done += lines) {
        if (beyond_data) {
            send_lines(done);
        } else if (done + lines <= l.first_line) {
            if (skip_strip()) continue;
            beyond_data = fill_strip(done);
            if (beyond_data) convert_strip();
        } else {
            beyond_data = fill_strip(done);
            convert_strip();
            send_lines(done);
        }
    }
}

// Rows grow upwards on the board, so the image's bottom line lands on row y
// whatever the line order in the file. Only lines that land are sent, from
// the first column that lands.
void Transfer::send_lines(int done) {
    const Layout& l = layout_;
    const int lines = std::min(static_cast<int>(lines_per_strip_), layout_.end_line - done);
    const int from = std::max(l.first_line - done, 0);
    const int to = std::min(lines, l.end_line - done);
    if (from >= to) return;
    const auto board_size = static_cast<std::size_t>(l.board_size);
    const std::size_t stride = std::size_t{header_.width} * board_size;
    const std::size_t skipped = static_cast<std::size_t>(l.first_column - l.x) * board_size;
    const std::size_t line_bytes = static_cast<std::size_t>(l.landing_width) * board_size;
    const auto x0 = static_cast<std::int16_t>(l.first_column);
    const auto x1 = static_cast<std::int16_t>(l.x + l.sent_width - 1);
    auto line = [&](int i) {
        return std::span<const std::uint8_t>(strip_.data() + static_cast<std::size_t>(i) * stride + skipped, line_bytes);
    };

    if ((header_.descriptor & origin_top) != 0) {
        // Stored top to bottom: one rectangle of one row per line, going down.
        int row = l.y + header_.height - 1 - done - from;
        for (int i = from; i < to; ++i, --row) {
            auto r = static_cast<std::int16_t>(row);
            board_.board_set_rect(x0, r, x1, r);
            board_.board_write(line(i));
        }
        return;
    }
    // Stored bottom to top: one rectangle per strip, covering the strip's
    // whole height even when fewer lines are left.
    const int row = l.y + done;
    const int last_row = std::min(row + static_cast<int>(lines_per_strip_) - 1, largest_row);
    board_.board_set_rect(x0, static_cast<std::int16_t>(row + from), x1, static_cast<std::int16_t>(last_row));
    for (int i = from; i < to; ++i) board_.board_write(line(i));
}

constexpr std::string_view not_shown_kind = "not a Targa file of a kind picload shows";

// Everything after the header has been read and the image is positioned
// where its colour map (or its data) begins. `header_bytes`: how many of
// the header's and image ID's bytes the file held.
PictureOutcome show_image(Board& board, const BoardInfo& info, SeekableReader& image, const TgaHeader& header,
                          std::size_t header_bytes, bool use_position, std::int16_t x, std::int16_t y,
                          Allocator& allocator) {
    // A header cut short is judged on what was read, and shown as far as it
    // goes (picture_incomplete) or refused as any other; the user learns
    // that the file ends early either way.
    std::string cut_header;
    const std::size_t header_size = tga_header_size + header.id_length;
    if (header_bytes < header_size) {
        const sys::Error error = image.read_error();
        if (error.code() != 0)
            cut_header = "read failed (" + error.text() + "): ";
        else if (image.size() == 0)
            return {picture_rejected, "is empty"};
        else
            cut_header = "ends early: ";
        cut_header += missing_part(header_size - header_bytes, header_size, "header bytes");
    }
    auto outcome = [&](int result, std::string_view cause) -> PictureOutcome {
        if (!cut_header.empty()) return {result < 0 ? result : picture_incomplete, cut_header};
        if (result >= 0) return {result, {}};
        return {result, std::string(cause)};
    };

    if (tga_check_header(header) != 0) return outcome(picture_rejected, not_shown_kind);
    Layout layout = work_out_layout(header, info, use_position, x, y);
    if (!showable(header, layout)) return outcome(picture_rejected, not_shown_kind);
    if (header.width == 0) return outcome(picture_shown, {});
    const bool too_long = layout.line_bytes > largest_line || (!layout.run_length && layout.line_bytes > largest_strip);
    if (too_long) return outcome(picture_out_of_memory, "its lines are too long for picload");

    Transfer transfer(board, allocator, image, header, layout);
    if (!cut_header.empty()) transfer.missing_already(cut_header);
    int result = transfer.prepare_colours();
    if (result < 0) return outcome(result, "not enough memory");
    if (int strip = transfer.get_strip_buffer(); strip < 0) return outcome(strip, "not enough memory");
    transfer.send_strips();
    if (!transfer.missing().empty()) return {picture_incomplete, transfer.missing()};
    return {result, {}};
}

}  // namespace

std::string complete_file_name(std::string_view name) {
    std::string completed(name);
    if (completed.find('.') == std::string::npos) completed += ".tga";
    return completed;
}

PictureOutcome show_picture(Board& board, const BoardInfo& info, std::string_view file_name,
                            bool use_position, std::int16_t x, std::int16_t y, Allocator& allocator) {
    std::string name = complete_file_name(file_name);
    ImageOpening opened = ImageFile::open_explained(name);
    if (!opened.file) return {picture_not_opened, std::move(opened.failure)};
    // The board's monitor shows which file this is, named as on disk.
    board.board_file_name(opened.file->name());
    TgaHeader header{};
    const std::size_t header_bytes = tga_read_header(*opened.file, header);
    return show_image(board, info, *opened.file, header, header_bytes, use_position, x, y, allocator);
}

PictureOutcome show_picture(Board& board, const BoardInfo& info, SeekableReader& image,
                            bool use_position, std::int16_t x, std::int16_t y, Allocator& allocator) {
    TgaHeader header{};
    const std::size_t header_bytes = tga_read_header(image, header);
    return show_image(board, info, image, header, header_bytes, use_position, x, y, allocator);
}

int load_picture(Board& board, const BoardInfo& info, std::string_view file_name,
                 bool use_position, std::int16_t x, std::int16_t y, Allocator& allocator) {
    return show_picture(board, info, file_name, use_position, x, y, allocator).result;
}

int load_picture(Board& board, const BoardInfo& info, SeekableReader& image,
                 bool use_position, std::int16_t x, std::int16_t y, Allocator& allocator) {
    return show_picture(board, info, image, use_position, x, y, allocator).result;
}

}  // namespace seq
