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

// libdeflate's checksums: several times as fast as zlib's here, which
// matters on a picture the size of the pixels.
std::uint32_t crc_of(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    return libdeflate_crc32(crc, bytes, length);
}

// A chunk of `length` data bytes at `at` + 8: its length and type before
// them, its CRC after. The CRC of the type and data so far comes in `crc`
// when the caller has it; the end of the chunk.
std::uint8_t* close_chunk(std::uint8_t* at, std::size_t length, std::uint32_t crc) {
    put_u32(at + 8 + length, crc);
    return at + 12 + length;
}

std::uint8_t* small_chunk(std::uint8_t* at, const char (&type)[5], const std::uint8_t* data, std::size_t length) {
    put_u32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    if (length > 0) std::memcpy(at + 8, data, length);
    return close_chunk(at, length, crc_of(0, at + 4, 4 + length));
}

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// One IDAT chunk holds the zlib stream: its two-byte header, then each row
// as a stored deflate block of its own (a filter byte of 0 and the row's
// RGB bytes; a row of the widest board, 4,096 pixels, is 12,289 bytes,
// well inside a stored block's 65,535), the last block marked final, then
// the Adler-32 of the rows. Checksums are taken row by row while the row is
// still in the cache.
void encode_stored_png(const ScreenPicture& picture, std::vector<std::uint8_t>& png) {
    const auto width = static_cast<std::size_t>(picture.mode.width);
    const auto height = static_cast<std::size_t>(picture.mode.height);
    const std::size_t row_bytes = 1 + width * 3;
    const std::size_t block_bytes = 5 + row_bytes;
    const std::size_t idat_length = 2 + height * block_bytes + 4;
    png.resize(signature.size() + 25 + (12 + idat_length) + 12);

    std::uint8_t* at = png.data();
    std::memcpy(at, signature.data(), signature.size());
    at += signature.size();

    std::array<std::uint8_t, 13> ihdr{};
    put_u32(ihdr.data(), static_cast<std::uint32_t>(width));
    put_u32(ihdr.data() + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // truecolour; compression, filter and interlace all 0
    at = small_chunk(at, "IHDR", ihdr.data(), ihdr.size());

    std::uint8_t* idat = at;
    put_u32(idat, static_cast<std::uint32_t>(idat_length));
    std::memcpy(idat + 4, "IDAT", 4);
    std::uint8_t* out = idat + 8;
    out[0] = 0x78;  // deflate, 32 KiB window
    out[1] = 0x01;  // no preset dictionary, fastest; 0x7801 is a multiple of 31
    out += 2;
    std::uint32_t crc = crc_of(0, idat + 4, 6);
    std::uint32_t adler = 1;  // the Adler-32 of nothing
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* block = out;
        block[0] = static_cast<std::uint8_t>(y + 1 == height ? 1 : 0);  // BFINAL on the last; BTYPE 00, stored
        block[1] = static_cast<std::uint8_t>(row_bytes);
        block[2] = static_cast<std::uint8_t>(row_bytes >> 8);
        block[3] = static_cast<std::uint8_t>(~row_bytes);
        block[4] = static_cast<std::uint8_t>(~row_bytes >> 8);
        block[5] = 0;  // filter: none
        render_rgb_row(picture, static_cast<int>(y), block + 6);
        adler = libdeflate_adler32(adler, block + 5, row_bytes);
        crc = crc_of(crc, block, block_bytes);
        out += block_bytes;
    }
    put_u32(out, adler);
    crc = crc_of(crc, out, 4);
    at = close_chunk(idat, idat_length, crc);

    at = small_chunk(at, "IEND", nullptr, 0);
}

}  // namespace seq
