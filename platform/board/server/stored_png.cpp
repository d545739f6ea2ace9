#include "platform/board/server/stored_png.h"

#include <isa-l/crc.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace seq {

namespace {

void put_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// Closes the chunk at `at` with `length` bytes of data already in place:
// its length and type before them, its CRC after (ISA-L's, the same CRC
// as zlib's, in less than half of libdeflate's time on a row here: the
// checksums of every row of every picture are most of what the snapshot
// costs the drawing thread). The end of the chunk.
std::uint8_t* close_chunk(std::uint8_t* at, const char (&type)[5], std::size_t length) {
    put_u32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    put_u32(at + 8 + length, crc32_gzip_refl(0, at + 4, 4 + length));
    return at + 12 + length;
}

// The Adler-32 of two pieces of a stream joined, from each piece's own and
// the second one's length: the first sum adds up, and the second gains the
// first piece's first sum once for every byte of the second piece.
std::uint32_t join_adler32(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
    constexpr std::uint64_t base = 65521;
    const std::uint64_t a1 = first & 0xFFFF;
    const std::uint64_t b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF;
    const std::uint64_t b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + base - 1) % base;
    const std::uint64_t b = (b1 + b2 + (second_length % base) * ((a1 + base - 1) % base)) % base;
    return static_cast<std::uint32_t>(b << 16 | a);
}

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// The file: the signature; IHDR; an IDAT chunk with the zlib stream's two
// header bytes; one IDAT chunk a row, each a stored deflate block (a row of
// the widest board, 4,096 pixels, is 12,289 bytes, well inside a stored
// block's 65,535) of the filter byte 0 and the row's RGB, the last block
// marked final; an IDAT chunk with the Adler-32 of the rows; IEND.
void StoredPng::lay_out(const BoardMode& mode) {
    mode_ = mode;
    const auto width = static_cast<std::size_t>(mode.width);
    const auto height = static_cast<std::size_t>(mode.height);
    row_bytes_ = 1 + width * 3;
    rows_at_ = signature.size() + (12 + 13) + (12 + 2);
    png_.assign(rows_at_ + height * row_chunk_bytes() + (12 + 4) + 12, 0);
    rendered_ = {};
    row_adlers_.assign(height, 1);
    changed_.assign(height, false);
    in_copy_.assign(height, false);
    changed_from_ = changed_to_ = 0;

    std::uint8_t* at = png_.data();
    std::memcpy(at, signature.data(), signature.size());
    at += signature.size();
    put_u32(at + 8, static_cast<std::uint32_t>(width));
    put_u32(at + 12, static_cast<std::uint32_t>(height));
    at[16] = 8;  // bits per channel
    at[17] = 2;  // truecolour; compression, filter and interlace all 0
    at = close_chunk(at, "IHDR", 13);
    at[8] = 0x78;  // deflate, 32 KiB window
    at[9] = 0x01;  // no preset dictionary, fastest; 0x7801 is a multiple of 31
    at = close_chunk(at, "IDAT", 2);
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* block = row_chunk(y) + 8;
        block[0] = static_cast<std::uint8_t>(y + 1 == height ? 1 : 0);  // BFINAL on the last; stored
        block[1] = static_cast<std::uint8_t>(row_bytes_);
        block[2] = static_cast<std::uint8_t>(row_bytes_ >> 8);
        block[3] = static_cast<std::uint8_t>(~row_bytes_);
        block[4] = static_cast<std::uint8_t>(~row_bytes_ >> 8);
        block[5] = 0;  // filter: none
    }
    close_chunk(png_.data() + png_.size() - 12, "IEND", 0);
}

std::uint8_t* StoredPng::row_chunk(std::size_t top_row) {
    return png_.data() + rows_at_ + top_row * row_chunk_bytes();
}

void StoredPng::update(const BoardScreen& screen) {
    const BoardMode& mode = screen.mode();
    if (png_.empty() || mode.width != mode_.width || mode.height != mode_.height || mode.bits != mode_.bits)
        lay_out(mode);
    const auto height = static_cast<std::size_t>(mode.height);
    screen.visit_changes(rendered_, mode.bits == 8, [&](int row, const std::uint8_t* pixels, const auto& colours) {
        const std::size_t top_row = height - 1 - static_cast<std::size_t>(row);
        std::uint8_t* chunk = row_chunk(top_row);
        std::uint8_t* stored = chunk + 8 + stored_block_header;  // the filter byte, then the pixels
        render_rgb_pixels(mode, pixels, colours, stored + 1);
        close_chunk(chunk, "IDAT", stored_block_header + row_bytes_);
        row_adlers_[top_row] = libdeflate_adler32(1, stored, row_bytes_);
        changed_[top_row] = true;
        changed_from_ = changed_from_ == changed_to_ ? top_row : std::min(changed_from_, top_row);
        changed_to_ = std::max(changed_to_, top_row + 1);
    });
}

void StoredPng::start_copy() {
    changed_.assign(changed_.size(), false);
    changed_from_ = changed_to_ = 0;
    in_copy_.assign(in_copy_.size(), false);
}

std::span<const std::uint8_t> StoredPng::file() {
    if (png_.empty()) return {};
    std::uint32_t adler = 1;  // the Adler-32 of nothing
    for (const std::uint32_t row : row_adlers_) adler = join_adler32(adler, row, row_bytes_);
    std::uint8_t* chunk = row_chunk(static_cast<std::size_t>(mode_.height));
    put_u32(chunk + 8, adler);
    close_chunk(chunk, "IDAT", 4);
    return png_;
}

}  // namespace seq
