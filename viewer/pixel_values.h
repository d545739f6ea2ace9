// One pixel's value and its conversions, for the loops that convert
// pixels: the in-place and out-of-place conversions of pixel_convert and the
// run-length reader, which converts a run's value once and writes it many
// times. Inline, so that each loop has its sizes known to the compiler.
//
// The layouts and the rules of each conversion are pixel_convert.h's.
#pragma once

#include <endian.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace seq::pixels {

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

// E(c), the widening of a 5-bit channel: c * 8, with the three low bits
// set as well when that is not 0. A table, since a 16-bit pixel widens
// three channels.
inline constexpr std::array<std::uint8_t, 32> widened_channel = [] {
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

// 3 -> 4 bytes, a 24-bit frame on a 24- or 32-bit board, eight pixels at a
// time: three 8-byte words in, four out. All of the input is read before
// any output is written, so the output may lie over the input (the
// in-place conversion walks down from the last block).
inline void widen_8_pixels(const Byte* from, Byte* to) {
    std::uint64_t w0, w1, w2;
    std::memcpy(&w0, from, 8);
    std::memcpy(&w1, from + 8, 8);
    std::memcpy(&w2, from + 16, 8);
    w0 = le64toh(w0);
    w1 = le64toh(w1);
    w2 = le64toh(w2);
    constexpr std::uint64_t m = 0xFFFFFF;
    // Loaded and stored one word at a time: through arrays, GCC copies the
    // words by way of the stack, and wider loads then wait for narrower
    // stores.
    const std::uint64_t out0 = htole64((w0 & m) | (w0 >> 24 & m) << 32);
    const std::uint64_t out1 = htole64(((w0 >> 48 | w1 << 16) & m) | (w1 >> 8 & m) << 32);
    const std::uint64_t out2 = htole64((w1 >> 32 & m) | ((w1 >> 56 | w2 << 8) & m) << 32);
    const std::uint64_t out3 = htole64((w2 >> 16 & m) | (w2 >> 40) << 32);
    std::memcpy(to, &out0, 8);
    std::memcpy(to + 8, &out1, 8);
    std::memcpy(to + 16, &out2, 8);
    std::memcpy(to + 24, &out3, 8);
}

// Out of place, from one buffer into another that does not overlap it.
template <int From, int To>
inline void convert_into(const Byte* from, Byte* to, std::size_t count) {
    std::size_t i = 0;
    if constexpr (From == 3 && To == 4)
        for (; i + 8 <= count; i += 8) widen_8_pixels(from + i * 3, to + i * 4);
    for (; i < count; ++i) {
        if constexpr (From == To)
            std::memcpy(to + i * To, from + i * From, From);
        else
            store<To>(to + i * To, converted<From, To>(load<From>(from + i * From)));
    }
}

template <int To>
inline void grey_alpha_into(const Byte* from, Byte* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) store<To>(to + i * To, grey_alpha_converted<To>(load<2>(from + i * 2)));
}

}  // namespace seq::pixels
