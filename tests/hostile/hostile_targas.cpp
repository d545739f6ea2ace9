#include "tests/hostile/hostile_targas.h"

#include <algorithm>

namespace seq::test {

namespace {

constexpr Outcome E = Outcome::error;
constexpr Outcome S = Outcome::shown;
constexpr Outcome C = Outcome::cut;

std::array<Outcome, 4> all(Outcome o) { return {o, o, o, o}; }

// The 18 header bytes, field by field (little-endian words).
struct Header {
    unsigned id_length = 0;
    unsigned cmap_type = 0;
    unsigned image_type = 3;  // grey: its bytes go to an 8-bit board unchanged
    unsigned cmap_first = 0;
    unsigned cmap_length = 0;
    unsigned entry_bits = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    int height = 0;
    unsigned pixel_bits = 8;
    unsigned descriptor = 0;
};

std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(v & 0xFF);
    return out;
}

std::string word(unsigned v) { return bytes({v, v >> 8}); }

std::string header(const Header& h) {
    return bytes({h.id_length, h.cmap_type, h.image_type}) + word(h.cmap_first) + word(h.cmap_length) +
           bytes({h.entry_bits}) + word(static_cast<unsigned>(h.x)) + word(static_cast<unsigned>(h.y)) +
           word(h.width) + word(static_cast<unsigned>(h.height)) + bytes({h.pixel_bits, h.descriptor});
}

std::string repeat(unsigned value, std::size_t count) { return std::string(count, static_cast<char>(value)); }

std::string footer(std::uint32_t extension, std::uint32_t developer) {
    return word(extension & 0xFFFF) + word(extension >> 16) + word(developer & 0xFFFF) + word(developer >> 16) +
           std::string("TRUEVISION-XFILE.") + std::string(1, '\0');
}

Header grey(unsigned width, int height) {
    Header h;
    h.width = width;
    h.height = height;
    return h;
}

Header mapped(unsigned first, unsigned length, unsigned entry_bits, unsigned width, int height) {
    Header h = grey(width, height);
    h.cmap_type = 1;
    h.image_type = 1;
    h.cmap_first = first;
    h.cmap_length = length;
    h.entry_bits = entry_bits;
    return h;
}

std::vector<HostileTarga> make_cases() {
    std::vector<HostileTarga> c;
    auto add = [&](std::string name, std::string about, std::string file, std::array<Outcome, 4> outcome) {
        HostileTarga t;
        t.name = std::move(name);
        t.about = std::move(about);
        t.bytes = std::move(file);
        t.outcome = outcome;
        c.push_back(std::move(t));
        return &c.back();
    };

    // ---- Shorter than the header, the footer, the image ID.
    // No byte at all: image type 0 is refused.
    add("EMPTY.TGA", "an empty file", "", all(E));
    // Byte 0 (id_length) only.
    add("ONEBYTE.TGA", "one byte", bytes({0}), all(E));
    // Cut after height: pixel_bits (byte 16) is missing, so 0: no pixels.
    add("HDR16.TGA", "a header cut after the height", header(grey(4, 2)).substr(0, 16), all(E));
    // Cut after pixel_bits: a 4 x 2 image with no data at all.
    add("HDR17.TGA", "a header cut before the descriptor", header(grey(4, 2)).substr(0, 17), all(C))
        ->zero_picture = true;
    // 20 bytes, shorter than a footer: 2 of the 4 pixels are there.
    add("SHORT20.TGA", "a file shorter than the footer", header(grey(2, 2)) + bytes({0x10, 0x20}), all(C))
        ->sent_on_8bit = bytes({0x10, 0x20, 0, 0});
    {
        // id_length 255 (byte 0), but only 10 ID bytes follow: the data
        // would start past the end of the file.
        Header h = grey(3, 1);
        h.id_length = 255;
        add("IDLONG.TGA", "an image ID longer than the file", header(h) + repeat('I', 10), all(C))
            ->zero_picture = true;
    }

    // ---- Colour maps.
    {
        // image_type 1 (colour-mapped) with cmap_type 0: refused.
        Header h = mapped(0, 0, 24, 2, 1);
        h.cmap_type = 0;
        add("NOMAP.TGA", "a colour-mapped image without a map", header(h) + bytes({1, 2}), all(E));
    }
    // cmap_length 0: the index bytes are shown as grey levels.
    add("MAPLEN0.TGA", "a colour map of length 0", header(mapped(0, 0, 24, 4, 1)) + bytes({1, 2, 3, 4}), all(S))
        ->sent_on_8bit = bytes({1, 2, 3, 4});
    // A map of 2 entries (6 bytes); indexes 200 and 255 lie beyond it and
    // find zero entries. On an 8-bit board the map goes to the board's own
    // table and the indexes go out unchanged.
    add("BEYOND.TGA", "indexes beyond the map",
        header(mapped(0, 2, 24, 4, 1)) + repeat(0x40, 6) + bytes({0, 1, 200, 255}), all(S))
        ->sent_on_8bit = bytes({0, 1, 200, 255});
    // cmap_first 200 + cmap_length 100 = 300 entries: past 256, so not the
    // board's table; still fits the 2048-byte colour table at 4 bytes.
    add("MAP300.TGA", "cmap_first + cmap_length beyond 256",
        header(mapped(200, 100, 24, 2, 1)) + repeat(0x7F, 300) + bytes({250, 255}), all(S));
    // cmap_first 0xFFFF + cmap_length 0xFFFF: far beyond any table, and the
    // map the header claims (196,605 bytes) is not in the file.
    add("MAPHUGE.TGA", "cmap_first + cmap_length beyond the file and the table",
        header(mapped(0xFFFF, 0xFFFF, 24, 2, 1)) + bytes({1, 2}), all(E));
    // 600 entries of 3 bytes fit the 2048-byte table as 1 or 2 bytes (8-
    // and 16-bit boards) but not as the 4 bytes of 24- and 32-bit boards.
    add("MAP600.TGA", "cmap_first + cmap_length beyond the table for 4-byte pixels",
        header(mapped(500, 100, 24, 2, 1)) + repeat(0x22, 300) + bytes({0, 1}), {S, S, E, E});
    // 600 entries of 4 bytes: 2,400 bytes, beyond the table on every board.
    add("MAPWIDE.TGA", "a map of 32-bit entries beyond the table",
        header(mapped(0, 600, 32, 2, 1)) + repeat(0x11, 2400) + bytes({0, 1}), all(E));
    // cmap_entry_bits 0: entries of no bytes; every colour is 0.
    add("ENTRY0.TGA", "map entries of 0 bits", header(mapped(0, 4, 0, 4, 1)) + bytes({0, 0, 0, 0}), all(S))
        ->zero_picture = true;
    // cmap_entry_bits 7 and 8: 1-byte entries, used as they are on an
    // 8-bit board.
    add("ENTRY7.TGA", "map entries of 7 bits",
        header(mapped(0, 4, 7, 4, 1)) + bytes({10, 20, 30, 40}) + bytes({3, 2, 1, 0}), all(S))
        ->sent_on_8bit = bytes({40, 30, 20, 10});
    add("ENTRY8.TGA", "map entries of 8 bits",
        header(mapped(0, 4, 8, 4, 1)) + bytes({10, 20, 30, 40}) + bytes({0, 1, 2, 3}), all(S))
        ->sent_on_8bit = bytes({10, 20, 30, 40});
    // cmap_entry_bits 255: 32-byte entries, which no conversion handles;
    // 4 of them (128 bytes) fit the table.
    add("ENTRY255.TGA", "map entries of 255 bits",
        header(mapped(0, 4, 255, 4, 1)) + repeat(0x99, 128) + bytes({0, 1, 2, 3}), all(S));

    // ---- Widths and heights.
    add("W0.TGA", "width 0", header(grey(0, 5)) + repeat(0x55, 10), all(S))->zero_picture = true;
    add("H0.TGA", "height 0", header(grey(5, 0)) + repeat(0x55, 10), all(S))->zero_picture = true;
    // height 0xFFFF is -1, 0x8000 is -32768: no line to send.
    add("HNEG1.TGA", "height -1", header(grey(5, -1)) + repeat(0x55, 10), all(S))->zero_picture = true;
    add("HNEG.TGA", "height -32768", header(grey(5, -32768)) + repeat(0x55, 10), all(S))->zero_picture = true;
    // width 0xFFFF: a line of 65,535 bytes or more, beyond the strip buffer.
    add("WFFFF.TGA", "width 0xFFFF", header(grey(0xFFFF, 1)) + repeat(0x55, 10), all(E));
    {
        // The same run-length encoded: one line of 65,535 bytes fits its
        // 16-bit line size on an 8-bit board only, where the packets the
        // header promises are missing.
        Header h = grey(0xFFFF, 2);
        h.image_type = 11;
        add("WFFFFRLE.TGA", "width 0xFFFF, run-length", header(h), {C, E, E, E})->zero_picture = true;
    }
    {
        // 65,535 x 32,767 pixels of 4 bytes: over 2^33 bytes.
        Header h = grey(0xFFFF, 0x7FFF);
        h.image_type = 2;
        h.pixel_bits = 32;
        add("OVER32.TGA", "width x height x pixel size beyond 32 bits", header(h), all(E));
        h.image_type = 10;
        h.width = 0x8000;
        add("OVER32R.TGA", "the same run-length encoded", header(h), all(E));
    }
    {
        // The largest images that are accepted, claimed by 18 bytes:
        // 8,191 x 32,767 x 4 bytes uncompressed (one 32,764-byte line per
        // strip), 16,383 x 32,767 x 4 bytes run-length. Nothing but zeros,
        // and the file ends early.
        Header h = grey(8191, 32767);
        h.image_type = 2;
        h.pixel_bits = 32;
        add("BIGU.TGA", "a huge uncompressed image in 18 bytes", header(h), all(C))->zero_picture = true;
        h.image_type = 10;
        h.width = 16383;
        add("BIGRLE.TGA", "a huge run-length image in 18 bytes", header(h), all(C))->zero_picture = true;
        // The same far left of the board: no line lands, so nothing is sent
        // and no packet decoded (which a run-length stream would take to
        // tell that it ends early).
        h.x = -32768;
        add("BIGRLEL.TGA", "a huge run-length image left of the board", header(h), all(S))->zero_picture = true;
        h.x = 0;
        h.y = -32768;
        add("BIGRLED.TGA", "a huge run-length image below the board", header(h), all(S))->zero_picture = true;
    }

    // ---- Pixel sizes.
    {
        Header h = grey(2, 1);
        h.pixel_bits = 0;
        add("PIX0.TGA", "pixels of 0 bits", header(h) + bytes({9, 9}), all(E));
        // 1 bit rounds up to 1 byte.
        h.pixel_bits = 1;
        add("PIX1.TGA", "pixels of 1 bit", header(h) + bytes({9, 8}), all(S))->sent_on_8bit = bytes({9, 8});
        // 40 and 64 bits: 5 and 8 bytes, beyond every conversion.
        h.pixel_bits = 40;
        add("PIX40.TGA", "pixels of 40 bits", header(h) + repeat(9, 10), all(E));
        h.pixel_bits = 64;
        add("PIX64.TGA", "pixels of 64 bits", header(h) + repeat(9, 16), all(E));
    }

    // ---- Run-length packets (image type 11, 8-bit grey: one byte a pixel).
    {
        Header h = grey(3, 2);
        h.image_type = 11;
        // 0x84: a run of 5 over lines of 3, then 0x00: one raw pixel.
        add("RUNLINE.TGA", "a run past the end of a line", header(h) + bytes({0x84, 0x7F, 0x00, 0x11}), all(S))
            ->sent_on_8bit = bytes({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x11});
        // 0xFF: a run of 128 for an image of 6 pixels.
        add("RUNIMAGE.TGA", "a run past the end of the image", header(h) + bytes({0xFF, 0x33}), all(S))
            ->sent_on_8bit = repeat(0x33, 6);
        // 0x7F: 128 raw pixels for an image of 6.
        std::string raw = bytes({0x7F});
        for (unsigned i = 0; i < 128; ++i) raw += static_cast<char>(i);
        add("RAWIMAGE.TGA", "raw pixels past the end of the image", header(h) + raw, all(S))
            ->sent_on_8bit = bytes({0, 1, 2, 3, 4, 5});
        // 0x05: 6 raw pixels, but the file ends after 2.
        add("RAWEOF.TGA", "raw pixels past the end of the file", header(h) + bytes({0x05, 1, 2}), all(C))
            ->sent_on_8bit = bytes({1, 2, 0, 0, 0, 0});
        // 0x85: a run of 6 whose value byte is not in the file.
        add("HDRLAST.TGA", "a packet header as the last byte", header(h) + bytes({0x85}), all(C))
            ->zero_picture = true;
        // Raw pixels, then a run header whose 3-byte value is cut to 1 byte
        // (image type 10, 24 bits).
        Header t = h;
        t.image_type = 10;
        t.pixel_bits = 24;
        add("RUNEOF.TGA", "a run value cut by the end of the file", header(t) + bytes({0x80, 1, 2, 3, 0x84, 0x44}),
            all(C));
    }

    // ---- The 2.0 footer.
    // Its offsets point far past the end; the viewer uses neither.
    add("FOOTER.TGA", "a 2.0 footer whose offsets point past the end",
        header(grey(2, 1)) + bytes({5, 6}) + footer(0xFFFFFFF0, 0x7FFFFFFF), all(S))
        ->sent_on_8bit = bytes({5, 6});
    // Nothing but a footer: the header read from its bytes is image type 0.
    add("FOOTONLY.TGA", "a file that is only a footer", footer(0, 0), all(E));

    // ---- Not Targa files at all, named .TGA.
    // The PNG signature and an IHDR chunk: id_length 0x89, cmap_type 'P'.
    add("PNG.TGA", "PNG bytes",
        bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0,
               1, 8, 2, 0, 0, 0}),
        all(E));
    add("TEXT.TGA", "text bytes", "This is no picture, just a note.\r\n", all(E));
    // Image type 33 and colour map type 2 are refused.
    {
        Header h = grey(2, 1);
        h.image_type = 33;
        add("TYPE33.TGA", "image type 33", header(h) + bytes({1, 2}), all(E));
        h.image_type = 3;
        h.cmap_type = 2;
        add("CMAP2.TGA", "colour map type 2", header(h) + bytes({1, 2}), all(E));
    }

    // ---- Placements far off the board, on every side (the board is 512
    // columns wide): nothing lands on it, nothing breaks.
    {
        auto placed = [&](std::string name, std::string about, int x, int y, unsigned descriptor) {
            Header h = grey(4, 3);
            h.x = x;
            h.y = y;
            h.descriptor = descriptor;
            return add(std::move(name), std::move(about), header(h) + repeat(0xEE, 12), all(S));
        };
        placed("FARLEFT.TGA", "placed at column -32768", -32768, 0, 0);
        placed("FARRIGHT.TGA", "placed at column 32767", 32767, 0, 0);
        placed("EDGE.TGA", "placed at the board's right edge", 512, 0, 0);
        placed("FARDOWN.TGA", "placed at row -32768", 0, -32768, 0);
        placed("FARUP.TGA", "placed at row 32767", 0, 32767, 0);
        // Stored top to bottom from row 32767: rows past 32767 are skipped.
        placed("FARUPTOP.TGA", "top-down, placed at row 32767", 0, 32767, 0x20);
        // Descriptor 0xFF: origin upper right, stored top down and right to left.
        placed("DESCFF.TGA", "descriptor 0xFF, far up and right", 32000, 32000, 0xFF);
        // picload's own x and y, beyond the right edge and far below.
        placed("ARGSOFF.TGA", "a position argument off the board", 0, 0, 0)->position = {{600, -5000}};
        placed("ARGSNEG.TGA", "a position argument left and above", 0, 0, 0)->position = {{-30000, 30000}};
    }
    return c;
}

}  // namespace

const std::vector<HostileTarga>& hostile_targas() {
    static const std::vector<HostileTarga> cases = make_cases();
    return cases;
}

Outcome outcome_on(const HostileTarga& c, int board_bits) {
    const auto at = std::find(board_depths.begin(), board_depths.end(), board_bits);
    return c.outcome[static_cast<std::size_t>(at - board_depths.begin())];
}

}  // namespace seq::test
