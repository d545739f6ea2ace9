#include "viewer/pixel_convert.h"

#include <endian.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace seq {

namespace {

using Byte = std::uint8_t;

// A pixel as one value: b | g << 8 | r << 16 | a << 24, or the 16-bit word,
// or the 1-byte value.
template <int Size>
inline std::uint32_t load(const Byte* p) {
    if constexpr (Size == 2) {
        std::uint16_t w;
        std::memcpy(&w, p, 2);
        return le16toh(w);
    } else if constexpr (Size == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return le32toh(v);
    } else {
        std::uint32_t v = p[0];
        if constexpr (Size == 3) v |= std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
        return v;
    }
}

template <int Size>
inline void store(Byte* p, std::uint32_t v) {
    if constexpr (Size == 2) {
        std::uint16_t w = htole16(static_cast<std::uint16_t>(v));
        std::memcpy(p, &w, 2);
    } else if constexpr (Size == 4) {
        v = htole32(v);
        std::memcpy(p, &v, 4);
    } else {
        p[0] = static_cast<Byte>(v);
        if constexpr (Size == 3) {
            p[1] = static_cast<Byte>(v >> 8);
            p[2] = static_cast<Byte>(v >> 16);
        }
    }
}

// A conversion that makes pixels larger walks from the last pixel back to
// the first, and one that makes them smaller from the first forwards, so
// that no input byte is overwritten before it has been read. Each pixel is
// read whole before its output is written, since the two may overlap.
template <int From, int To, typename Convert>
void convert_run(Byte* buffer, std::size_t count, Convert convert) {
    if constexpr (To > From) {
        for (std::size_t i = count; i-- > 0;) store<To>(buffer + i * To, convert(load<From>(buffer + i * From)));
    } else {
        for (std::size_t i = 0; i < count; ++i) store<To>(buffer + i * To, convert(load<From>(buffer + i * From)));
    }
}

// E(c), the widening of a 5-bit channel: c * 8, with the three low bits
// set as well when that is not 0. A table, since a 16-bit pixel widens
// three channels.
constexpr std::array<std::uint8_t, 32> widened_channel = [] {
    std::array<std::uint8_t, 32> e{};
    for (unsigned c = 1; c < 32; ++c) e[c] = static_cast<std::uint8_t>(c * 8 + 7);
    return e;
}();

inline std::uint32_t widen5(std::uint32_t c) { return widened_channel[c]; }

inline std::uint32_t grey_of(std::uint32_t bgr) {
    return ((bgr & 0xFF) + (bgr >> 8 & 0xFF) + (bgr >> 16 & 0xFF) + 2) / 3;
}

inline std::uint32_t word_of_bgr(std::uint32_t bgr) {
    return (bgr >> 19 & 31) << 10 | (bgr >> 11 & 31) << 5 | (bgr >> 3 & 31);
}

inline std::uint32_t bgr_of_word(std::uint32_t w) {
    return widen5(w & 31) | widen5(w >> 5 & 31) << 8 | widen5(w >> 10 & 31) << 16;
}

// 3 -> 4 bytes, a 24-bit frame on a 24- or 32-bit board, four pixels at a
// time: three words in, four out. Going down from the last block, a block's
// input is read whole before its output is written, and that output lies at
// or above the block's own input, over pixels already converted.
void widen_3_to_4(Byte* buffer, std::size_t count) {
    std::size_t i = count;
    for (; i % 4 != 0; --i) store<4>(buffer + (i - 1) * 4, load<3>(buffer + (i - 1) * 3));
    for (; i >= 4; i -= 4) {
        std::uint32_t in[3];
        std::memcpy(in, buffer + (i - 4) * 3, sizeof in);
        const std::uint32_t w0 = le32toh(in[0]), w1 = le32toh(in[1]), w2 = le32toh(in[2]);
        const std::uint32_t out[4] = {
            htole32(w0 & 0xFFFFFF),
            htole32((w0 >> 24 | w1 << 8) & 0xFFFFFF),
            htole32((w1 >> 16 | w2 << 16) & 0xFFFFFF),
            htole32(w2 >> 8),
        };
        std::memcpy(buffer + (i - 4) * 4, out, sizeof out);
    }
}

void convert_known(Byte* b, std::size_t n, int from, int to) {
    switch (from * 10 + to) {
    case 12: convert_run<1, 2>(b, n, [](std::uint32_t v) { return (v >> 3) * 1057u; }); break;
    case 13: convert_run<1, 3>(b, n, [](std::uint32_t v) { return v * 0x010101u; }); break;
    case 14: convert_run<1, 4>(b, n, [](std::uint32_t v) { return v * 0x010101u; }); break;
    case 21:
        convert_run<2, 1>(b, n, [](std::uint32_t w) {
            return ((w >> 10 & 31) + (w >> 5 & 31) + (w & 31) + 2) / 3 * 8;
        });
        break;
    case 23: convert_run<2, 3>(b, n, bgr_of_word); break;
    case 24: convert_run<2, 4>(b, n, bgr_of_word); break;
    case 31: convert_run<3, 1>(b, n, grey_of); break;
    case 32: convert_run<3, 2>(b, n, word_of_bgr); break;
    case 34: widen_3_to_4(b, n); break;
    case 41: convert_run<4, 1>(b, n, grey_of); break;
    case 42:
        convert_run<4, 2>(b, n, [](std::uint32_t v) { return word_of_bgr(v) | (v >> 31) << 15; });
        break;
    case 43: convert_run<4, 3>(b, n, [](std::uint32_t v) { return v; }); break;
    default: break;
    }
}

// A grey-and-alpha pixel (grey in the low byte, alpha in the high byte) as
// the 4-byte pixel b = g = r = grey, attribute = alpha.
inline std::uint32_t bgra_of_grey_alpha(std::uint32_t w) { return (w & 0xFF) * 0x010101u | (w >> 8) << 24; }

void convert_grey_alpha_known(Byte* b, std::size_t n, int to) {
    switch (to) {
    case 1: convert_run<2, 1>(b, n, [](std::uint32_t w) { return w & 0xFF; }); break;
    case 2:
        convert_run<2, 2>(b, n, [](std::uint32_t w) {
            const std::uint32_t v = bgra_of_grey_alpha(w);
            return word_of_bgr(v) | (v >> 31) << 15;
        });
        break;
    case 3: convert_run<2, 3>(b, n, bgra_of_grey_alpha); break;
    case 4: convert_run<2, 4>(b, n, bgra_of_grey_alpha); break;
    default: break;
    }
}

template <int Size>
void mirror_run(Byte* buffer, std::size_t count) {
    for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
        const std::uint32_t left = load<Size>(buffer + i * Size);
        store<Size>(buffer + i * Size, load<Size>(buffer + j * Size));
        store<Size>(buffer + j * Size, left);
    }
}

template <int Size>
void map_run(Byte* buffer, const Byte* table, std::size_t count) {
    convert_run<1, Size>(buffer, count, [table](std::uint32_t index) { return load<Size>(table + index * Size); });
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

std::size_t convert_grey_alpha(std::span<std::uint8_t> buffer, std::size_t count, int to_size) {
    if (to_size < 1 || to_size > 4) return count * static_cast<std::size_t>(std::max(to_size, 0));
    std::size_t room = buffer.size() / static_cast<std::size_t>(std::max(2, to_size));
    convert_grey_alpha_known(buffer.data(), std::min(count, room), to_size);
    return count * static_cast<std::size_t>(to_size);
}

void mirror_pixels(std::span<std::uint8_t> buffer, std::size_t count, int size) {
    if (size < 1 || size > 4) return;
    count = std::min(count, buffer.size() / static_cast<std::size_t>(size));
    if (count < 2) return;
    switch (size) {
    case 1: std::reverse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count)); break;
    case 2: mirror_run<2>(buffer.data(), count); break;
    case 3: mirror_run<3>(buffer.data(), count); break;
    case 4: mirror_run<4>(buffer.data(), count); break;
    }
}

void map_pixels(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> colour_table,
                std::size_t count, int entry_size) {
    if (entry_size != 1 && entry_size != 2 && entry_size != 4) return;
    auto size = static_cast<std::size_t>(entry_size);
    if (colour_table.size() < 256 * size) return;
    count = std::min(count, buffer.size() / size);
    switch (entry_size) {
    case 1: map_run<1>(buffer.data(), colour_table.data(), count); break;
    case 2: map_run<2>(buffer.data(), colour_table.data(), count); break;
    case 4: map_run<4>(buffer.data(), colour_table.data(), count); break;
    }
}

}  // namespace seq
