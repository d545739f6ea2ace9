#include "platform/board/server/stored_png.h"

#include <libdeflate.h>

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
// its length and type before them, its CRC (libdeflate's: several times as
// fast as zlib's here) after. The end of the chunk.
std::uint8_t* close_chunk(std::uint8_t* at, const char (&type)[5], std::size_t length) {
    put_u32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    put_u32(at + 8 + length, libdeflate_crc32(0, at + 4, 4 + length));
    return at + 12 + length;
}

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t stored_block_header = 5;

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
    png_.assign(rows_at_ + height * (12 + stored_block_header + row_bytes_) + (12 + 4) + 12, 0);
    rendered_.assign(height, 0);
    rendered_any_ = false;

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
    return png_.data() + rows_at_ + top_row * (12 + stored_block_header + row_bytes_);
}

void StoredPng::update(const ScreenPicture& picture, const ScreenCopyVersions& versions) {
    const BoardMode& mode = picture.mode;
    if (mode.width != mode_.width || mode.height != mode_.height || mode.bits != mode_.bits) lay_out(mode);
    const auto height = static_cast<std::size_t>(mode.height);
    if (versions.rows.size() != height) return;
    const bool all = !rendered_any_ || (mode.bits == 8 && versions.colours != rendered_colours_);
    for (std::size_t row = 0; row < height; ++row) {
        if (!all && rendered_[row] == versions.rows[row]) continue;
        const std::size_t top_row = height - 1 - row;
        std::uint8_t* chunk = row_chunk(top_row);
        render_rgb_row(picture, static_cast<int>(top_row), chunk + 8 + stored_block_header + 1);
        close_chunk(chunk, "IDAT", stored_block_header + row_bytes_);
        rendered_[row] = versions.rows[row];
    }
    rendered_colours_ = versions.colours;
    rendered_any_ = true;
}

std::span<const std::uint8_t> StoredPng::file() {
    if (png_.empty()) return {};
    std::uint32_t adler = 1;  // the Adler-32 of nothing
    const auto height = static_cast<std::size_t>(mode_.height);
    for (std::size_t y = 0; y < height; ++y)
        adler = libdeflate_adler32(adler, row_chunk(y) + 8 + stored_block_header, row_bytes_);
    std::uint8_t* chunk = row_chunk(height);
    put_u32(chunk + 8, adler);
    close_chunk(chunk, "IDAT", 4);
    return png_;
}

}  // namespace seq
