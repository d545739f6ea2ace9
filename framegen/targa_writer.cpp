/*
 * Turns an array of RGB pixels into the bytes of a Targa file held in memory. encode_targa writes
 * the header, then the colour map if the kind needs one, then the rows: pack_pixel fills a reused
 * line buffer, which is appended as it stands or sent through encode_line. bytes_per_pixel sets
 * the stride of that buffer and the pixel size encode_line compares, so it must agree with what
 * pack_pixel stores. palette_index depends on the order in which frame_palette lays out its
 * colours.
 */
#include "framegen/targa_writer.h"

#include <cstring>

namespace {

// Low byte first, so 482 (0x01E2) is stored as E2 01; bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

int bytes_per_pixel(FrameKind kind) {
    switch (kind) {
    case FrameKind::grey8:
    case FrameKind::mapped8: return 1;
    case FrameKind::rgb16: return 2;
    case FrameKind::rgb24: return 3;
    case FrameKind::rgb32: return 4;
    }
    return 3;
}

void pack_pixel(FrameKind kind, Rgb c, std::uint8_t* out) {
    switch (kind) {
    // The weights add up to 256, so the shift divides by their sum and white stays 255.
    case FrameKind::grey8: out[0] = static_cast<std::uint8_t>((c.r * 77 + c.g * 150 + c.b * 29) >> 8); break;
    case FrameKind::mapped8: out[0] = palette_index(c); break;
    case FrameKind::rgb16: {
        // Five bits per channel with red highest, plus the top bit that the header counts as
        // alpha: pure red gives 0xFC00, stored as 00 FC.
        const unsigned w = (unsigned{c.r} >> 3) << 10 | (unsigned{c.g} >> 3) << 5 | unsigned{c.b} >> 3 | 0x8000u;
        out[0] = static_cast<std::uint8_t>(w & 0xFF);
        out[1] = static_cast<std::uint8_t>(w >> 8);
        break;
    }
    case FrameKind::rgb24: out[0] = c.b; out[1] = c.g; out[2] = c.r; break;
    case FrameKind::rgb32: out[0] = c.b; out[1] = c.g; out[2] = c.r; out[3] = 0xFF; break;
    }
}

// Run-length packets of one line: runs of equal pixels as run packets,
// everything else as raw packets, at most 128 pixels each.
void encode_line(const std::uint8_t* line, int width, int size, std::vector<std::uint8_t>& out) {
    const auto same = [&](int a, int b) { return std::memcmp(line + a * size, line + b * size, static_cast<std::size_t>(size)) == 0; };
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // The top bit marks a run and the low seven hold the count less one: five equal pixels
            // give 0x84 and one pixel.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), line + i * size, line + (i + 1) * size);
            i += run;
            continue;
        }
        // The pixel at i differs from the next one or is the last of the line. The packet stops
        // before a pixel that equals its successor, so A B C C C becomes 01 A B, then 82 C.
        int raw = 1;
        while (i + raw < width && raw < 128 && !(i + raw + 1 < width && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), line + i * size, line + (i + raw) * size);
        i += raw;
    }
}

}  // namespace

const std::vector<Rgb>& frame_palette() {
    static const std::vector<Rgb> palette = [] {
        std::vector<Rgb> p;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                 static_cast<std::uint8_t>(b * 51)});
        // The cube fills 216 entries; the other 40 are a grey ramp, from 0 at entry 216 to 39 *
        // 255 / 39 = 255 at entry 255.
        while (p.size() < 256) {
            const auto v = static_cast<std::uint8_t>((p.size() - 216) * 255 / 39);
            p.push_back({v, v, v});
        }
        return p;
    }();
    return palette;
}

std::uint8_t palette_index(Rgb c) {
    // Rounds to the nearest multiple of 51: 25 gives level 0, 26 gives 1 and 255 gives 5, so
    // indexes run from 0 to 215.
    const auto level = [](std::uint8_t v) { return (v + 25) / 51; };
    return static_cast<std::uint8_t>(level(c.r) * 36 + level(c.g) * 6 + level(c.b));
}

std::vector<std::uint8_t> encode_targa(const std::vector<Rgb>& pixels, int width, int height,
                                       const TargaOptions& options) {
    const int size = bytes_per_pixel(options.kind);
    const bool mapped = options.kind == FrameKind::mapped8;
    int type = mapped ? 1 : options.kind == FrameKind::grey8 ? 3 : 2;
    if (options.run_length) type += 8;

    std::vector<std::uint8_t> out;
    out.push_back(0);                       // no image ID
    out.push_back(mapped ? 1 : 0);          // colour map type
    out.push_back(static_cast<std::uint8_t>(type));
    put16(out, 0);                          // first map entry
    put16(out, mapped ? 256 : 0);           // map length
    out.push_back(mapped ? 24 : 0);         // map entry bits
    put16(out, 0);                          // x origin
    put16(out, 0);                          // y origin
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out.push_back(static_cast<std::uint8_t>(options.kind == FrameKind::rgb16 ? 16 : size * 8));
    const std::uint8_t alpha_bits = options.kind == FrameKind::rgb32 ? 8 : options.kind == FrameKind::rgb16 ? 1 : 0;
    out.push_back(static_cast<std::uint8_t>(alpha_bits | (options.top_down ? 0x20 : 0)));

    if (mapped)
        for (Rgb c : frame_palette()) {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }

    std::vector<std::uint8_t> line(static_cast<std::size_t>(width * size));
    for (int i = 0; i < height; ++i) {
        // Input rows run from the top, so a bottom-up file starts with the last: for height 3 the
        // rows go 2, 1, 0.
        const int row = options.top_down ? i : height - 1 - i;
        for (int x = 0; x < width; ++x)
            pack_pixel(options.kind, pixels[static_cast<std::size_t>(row * width + x)], &line[static_cast<std::size_t>(x * size)]);
        if (options.run_length)
            encode_line(line.data(), width, size, out);
        else
            out.insert(out.end(), line.begin(), line.end());
    }

    if (options.footer) {
        for (int i = 0; i < 8; ++i) out.push_back(0);  // no extension area, no developer area
        const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature, signature + sizeof signature);  // with its zero
    }
    return out;
}
