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

// Each conversion as a function of one pixel's value, by sizes.
template <int From, int To>
inline std::uint32_t converted(std::uint32_t v) {
    if constexpr (From == 1 && To == 2) {
        return (v >> 3) * 1057u;
    } else if constexpr (From == 1) {
        return v * 0x010101u;
    } else if constexpr (From == 2 && To == 1) {
        return ((v >> 10 & 31) + (v >> 5 & 31) + (v & 31) + 2) / 3 * 8;
    } else if constexpr (From == 2) {
        return bgr_of_word(v);
    } else if constexpr (To == 1) {
        return grey_of(v);
    } else if constexpr (To == 2) {
        if constexpr (From == 4) return word_of_bgr(v) | (v >> 31) << 15;
        return word_of_bgr(v);
    } else {
        // 3 -> 4 and 4 -> 3: blue, green and red carry over; the attribute
        // comes in as 0 or is dropped by the store.
        return v;
    }
}

// A grey-and-alpha pixel (grey in the low byte, alpha in the high byte) as
// the 4-byte pixel b = g = r = grey, attribute = alpha.
inline std::uint32_t bgra_of_grey_alpha(std::uint32_t w) { return (w & 0xFF) * 0x010101u | (w >> 8) << 24; }

template <int To>
inline std::uint32_t grey_alpha_converted(std::uint32_t w) {
    if constexpr (To == 1) {
        return w & 0xFF;
    } else if constexpr (To == 2) {
        return converted<4, 2>(bgra_of_grey_alpha(w));
    } else {
        return bgra_of_grey_alpha(w);
    }
}

// 3 -> 4 bytes, a 24-bit frame on a 24- or 32-bit board, four pixels at a
// time: three words in, four out.
inline void widen_4_pixels(const Byte* from, Byte* to) {
    std::uint32_t in[3];
    std::memcpy(in, from, sizeof in);
    const std::uint32_t w0 = le32toh(in[0]), w1 = le32toh(in[1]), w2 = le32toh(in[2]);
    const std::uint32_t out[4] = {
        htole32(w0 & 0xFFFFFF),
        htole32((w0 >> 24 | w1 << 8) & 0xFFFFFF),
        htole32((w1 >> 16 | w2 << 16) & 0xFFFFFF),
        htole32(w2 >> 8),
    };
    std::memcpy(to, out, sizeof out);
}

// In place: going down from the last block, a block's input is read whole
// before its output is written, and that output lies at or above the
// block's own input, over pixels already converted. The block is written
// out here again rather than through widen_4_pixels: GCC makes this loop
// about 15% slower through the helper.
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

template <int From, int To>
void convert_in_place(Byte* buffer, std::size_t count) {
    if constexpr (From == 3 && To == 4)
        widen_3_to_4(buffer, count);
    else
        convert_run<From, To>(buffer, count, [](std::uint32_t v) { return converted<From, To>(v); });
}

// Out of place, from one buffer into another that does not overlap it.
template <int From, int To>
void convert_into(const Byte* from, Byte* to, std::size_t count) {
    std::size_t i = 0;
    if constexpr (From == 3 && To == 4)
        for (; i + 4 <= count; i += 4) widen_4_pixels(from + i * 3, to + i * 4);
    for (; i < count; ++i) {
        if constexpr (From == To)
            std::memcpy(to + i * To, from + i * From, From);
        else
            store<To>(to + i * To, converted<From, To>(load<From>(from + i * From)));
    }
}

template <int To>
void grey_alpha_into(const Byte* from, Byte* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) store<To>(to + i * To, grey_alpha_converted<To>(load<2>(from + i * 2)));
}

void convert_known(Byte* b, std::size_t n, int from, int to) {
    switch (from * 10 + to) {
    case 12: convert_in_place<1, 2>(b, n); break;
    case 13: convert_in_place<1, 3>(b, n); break;
    case 14: convert_in_place<1, 4>(b, n); break;
    case 21: convert_in_place<2, 1>(b, n); break;
    case 23: convert_in_place<2, 3>(b, n); break;
    case 24: convert_in_place<2, 4>(b, n); break;
    case 31: convert_in_place<3, 1>(b, n); break;
    case 32: convert_in_place<3, 2>(b, n); break;
    case 34: convert_in_place<3, 4>(b, n); break;
    case 41: convert_in_place<4, 1>(b, n); break;
    case 42: convert_in_place<4, 2>(b, n); break;
    case 43: convert_in_place<4, 3>(b, n); break;
    default: break;
    }
}

void convert_grey_alpha_known(Byte* b, std::size_t n, int to) {
    switch (to) {
    case 1: convert_run<2, 1>(b, n, [](std::uint32_t w) { return grey_alpha_converted<1>(w); }); break;
    case 2: convert_run<2, 2>(b, n, [](std::uint32_t w) { return grey_alpha_converted<2>(w); }); break;
    case 3: convert_run<2, 3>(b, n, [](std::uint32_t w) { return grey_alpha_converted<3>(w); }); break;
    case 4: convert_run<2, 4>(b, n, [](std::uint32_t w) { return grey_alpha_converted<4>(w); }); break;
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

PixelConversion pixel_conversion(int from_size, int to_size) {
    switch (from_size * 10 + to_size) {
    case 11: return convert_into<1, 1>;
    case 12: return convert_into<1, 2>;
    case 13: return convert_into<1, 3>;
    case 14: return convert_into<1, 4>;
    case 21: return convert_into<2, 1>;
    case 22: return convert_into<2, 2>;
    case 23: return convert_into<2, 3>;
    case 24: return convert_into<2, 4>;
    case 31: return convert_into<3, 1>;
    case 32: return convert_into<3, 2>;
    case 33: return convert_into<3, 3>;
    case 34: return convert_into<3, 4>;
    case 41: return convert_into<4, 1>;
    case 42: return convert_into<4, 2>;
    case 43: return convert_into<4, 3>;
    case 44: return convert_into<4, 4>;
    default: return nullptr;
    }
}

PixelConversion grey_alpha_conversion(int to_size) {
    switch (to_size) {
    case 1: return grey_alpha_into<1>;
    case 2: return grey_alpha_into<2>;
    case 3: return grey_alpha_into<3>;
    case 4: return grey_alpha_into<4>;
    default: return nullptr;
    }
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
