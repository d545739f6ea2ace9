#include "pixel_convert.h"

#include <algorithm>
#include <cstring>

namespace seq {

namespace {

using Byte = std::uint8_t;

// Pixels go through in blocks: a block's input is copied out first, then
// converted into a second local block and copied back. The two local blocks
// cannot overlap, so the inner loop is one the compiler vectorises, and the
// buffer itself is only touched by block copies.
//
// A conversion that makes pixels larger walks the blocks from the last back
// to the first, and one that makes them smaller from the first forwards, so
// that no input byte is overwritten before it has been read.
constexpr std::size_t block_pixels = 256;

template <int From, int To, typename Convert>
void convert_blocks(Byte* buffer, std::size_t count, Convert convert) {
    alignas(64) Byte in[block_pixels * From];
    alignas(64) Byte out[block_pixels * To];
    auto one_block = [&](std::size_t start, std::size_t n) {
        std::memcpy(in, buffer + start * From, n * From);
        for (std::size_t i = 0; i < n; ++i) convert(in + i * From, out + i * To);
        std::memcpy(buffer + start * To, out, n * To);
    };
    if constexpr (To > From) {
        std::size_t end = count;
        while (end > 0) {
            std::size_t n = std::min(end, block_pixels);
            end -= n;
            one_block(end, n);
        }
    } else {
        for (std::size_t start = 0; start < count; start += block_pixels)
            one_block(start, std::min(count - start, block_pixels));
    }
}

inline std::uint16_t word_of(const Byte* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline void put_word(Byte* p, unsigned w) {
    p[0] = static_cast<Byte>(w);
    p[1] = static_cast<Byte>(w >> 8);
}

// E(c): the widening of a 5-bit channel.
inline Byte widen5(unsigned c) { return static_cast<Byte>(c == 0 ? 0 : c * 8 + 7); }

inline Byte grey_of(const Byte* bgr) {
    return static_cast<Byte>((bgr[0] + bgr[1] + bgr[2] + 2u) / 3u);
}

inline unsigned word_of_bgr(const Byte* bgr) {
    return (bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | bgr[0] >> 3;
}

void convert_known(Byte* b, std::size_t n, int from, int to) {
    switch (from * 10 + to) {
    case 12:
        convert_blocks<1, 2>(b, n, [](const Byte* s, Byte* d) { put_word(d, (s[0] >> 3) * 1057u); });
        break;
    case 13:
        convert_blocks<1, 3>(b, n, [](const Byte* s, Byte* d) { d[0] = d[1] = d[2] = s[0]; });
        break;
    case 14:
        convert_blocks<1, 4>(b, n, [](const Byte* s, Byte* d) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = 0;
        });
        break;
    case 21:
        convert_blocks<2, 1>(b, n, [](const Byte* s, Byte* d) {
            unsigned w = word_of(s);
            d[0] = static_cast<Byte>(((w >> 10 & 31) + (w >> 5 & 31) + (w & 31) + 2) / 3 * 8);
        });
        break;
    case 23:
        convert_blocks<2, 3>(b, n, [](const Byte* s, Byte* d) {
            unsigned w = word_of(s);
            d[0] = widen5(w & 31);
            d[1] = widen5(w >> 5 & 31);
            d[2] = widen5(w >> 10 & 31);
        });
        break;
    case 24:
        convert_blocks<2, 4>(b, n, [](const Byte* s, Byte* d) {
            unsigned w = word_of(s);
            d[0] = widen5(w & 31);
            d[1] = widen5(w >> 5 & 31);
            d[2] = widen5(w >> 10 & 31);
            d[3] = 0;
        });
        break;
    case 31:
        convert_blocks<3, 1>(b, n, [](const Byte* s, Byte* d) { d[0] = grey_of(s); });
        break;
    case 32:
        convert_blocks<3, 2>(b, n, [](const Byte* s, Byte* d) { put_word(d, word_of_bgr(s)); });
        break;
    case 34:
        convert_blocks<3, 4>(b, n, [](const Byte* s, Byte* d) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0;
        });
        break;
    case 41:
        convert_blocks<4, 1>(b, n, [](const Byte* s, Byte* d) { d[0] = grey_of(s); });
        break;
    case 42:
        convert_blocks<4, 2>(b, n, [](const Byte* s, Byte* d) {
            put_word(d, word_of_bgr(s) | (s[3] & 0x80u) << 8);
        });
        break;
    case 43:
        convert_blocks<4, 3>(b, n, [](const Byte* s, Byte* d) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        });
        break;
    default:
        break;
    }
}

template <int Size>
void map_blocks(Byte* buffer, const Byte* table, std::size_t count) {
    convert_blocks<1, Size>(buffer, count, [table](const Byte* s, Byte* d) {
        std::memcpy(d, table + std::size_t{s[0]} * Size, Size);
    });
}

}  // namespace

std::size_t convert_pixels(std::span<std::uint8_t> buffer, std::size_t count, int from_size,
                           int to_size) {
    bool known = from_size >= 1 && from_size <= 4 && to_size >= 1 && to_size <= 4;
    if (known && from_size != to_size) {
        std::size_t room = buffer.size() / static_cast<std::size_t>(std::max(from_size, to_size));
        convert_known(buffer.data(), std::min(count, room), from_size, to_size);
    }
    return count * static_cast<std::size_t>(std::max(to_size, 0));
}

void map_pixels(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> colour_table,
                std::size_t count, int entry_size) {
    if (entry_size != 1 && entry_size != 2 && entry_size != 4) return;
    auto size = static_cast<std::size_t>(entry_size);
    if (colour_table.size() < 256 * size) return;
    count = std::min(count, buffer.size() / size);
    switch (entry_size) {
    case 1: map_blocks<1>(buffer.data(), colour_table.data(), count); break;
    case 2: map_blocks<2>(buffer.data(), colour_table.data(), count); break;
    case 4: map_blocks<4>(buffer.data(), colour_table.data(), count); break;
    }
}

}  // namespace seq
