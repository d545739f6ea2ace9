/*
 * Converts, mirrors and colour-maps packed pixels inside the caller's buffer, keeping no state
 * between calls. The public functions check the sizes and cut the count to what the buffer holds;
 * the helpers below rely on that and do no bounds checks. Switches then turn run-time sizes into
 * template arguments. Conversions and table lookups share one loop that picks its direction from
 * the two sizes, except 3 to 4 bytes, which goes in blocks of eight pixels.
 */
#include "viewer/pixel_convert.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "viewer/pixel_values.h"

namespace seq {

namespace {

using Byte = std::uint8_t;
using namespace pixels;

// A conversion that makes pixels larger walks from the last pixel back to
// the first, and one that makes them smaller from the first forwards, so
// that no input byte is overwritten before it has been read. Each pixel is
// read whole before its output is written, since the two may overlap.
template <int From, int To, typename Convert>
void convert_run(Byte* buffer, std::size_t count, Convert convert) {
    // Take three pixels going from 1 to 4 bytes: pixel 2 is written to bytes 8 to 11 while inputs
    // 0 and 1 still wait in bytes 0 and 1. Walking forwards, pixel 0 would fill bytes 0 to 3 and
    // destroy both.
    if constexpr (To > From) {
        for (std::size_t i = count; i-- > 0;) store<To>(buffer + i * To, convert(load<From>(buffer + i * From)));
    } else {
        for (std::size_t i = 0; i < count; ++i) store<To>(buffer + i * To, convert(load<From>(buffer + i * From)));
    }
}

// In place: going down from the last block, a block's input is read whole
// before its output is written, and that output lies at or above the
// block's own input, over pixels already converted.
void widen_3_to_4(Byte* buffer, std::size_t count) {
    std::size_t i = count;
    // The odd pixels at the end go first, one by one, so that whole blocks remain below them. With
    // 19 pixels, 18, 17 and 16 are done singly, then the blocks starting at 8 and 0.
    for (; i % 8 != 0; --i) store<4>(buffer + (i - 1) * 4, load<3>(buffer + (i - 1) * 3));
    for (; i >= 8; i -= 8) widen_8_pixels(buffer + (i - 8) * 3, buffer + (i - 8) * 4);
}

template <int From, int To>
void convert_in_place(Byte* buffer, std::size_t count) {
    if constexpr (From == 3 && To == 4)
        widen_3_to_4(buffer, count);
    else
        convert_run<From, To>(buffer, count, [](std::uint32_t v) { return converted<From, To>(v); });
}

void convert_known(Byte* b, std::size_t n, int from, int to) {
    // The two sizes form a two-digit key, so 3 to 2 bytes is case 32. This is unambiguous because
    // the caller admits only sizes 1 to 4.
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
    // Equal sizes still need work here, as the layout changes: grey 0x80 with alpha 0xFF becomes
    // the word 0xC210.
    case 2: convert_run<2, 2>(b, n, [](std::uint32_t w) { return grey_alpha_converted<2>(w); }); break;
    case 3: convert_run<2, 3>(b, n, [](std::uint32_t w) { return grey_alpha_converted<3>(w); }); break;
    case 4: convert_run<2, 4>(b, n, [](std::uint32_t w) { return grey_alpha_converted<4>(w); }); break;
    default: break;
    }
}

template <int Size>
void mirror_run(Byte* buffer, std::size_t count) {
    // Needs a count of at least 1, since count - 1 would wrap at 0. The middle pixel of an odd
    // count stays put.
    for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
        const std::uint32_t left = load<Size>(buffer + i * Size);
        store<Size>(buffer + i * Size, load<Size>(buffer + j * Size));
        store<Size>(buffer + j * Size, left);
    }
}

// A lookup is a conversion from a 1-byte index to an entry, so wider entries are filled in from
// the last pixel back, before they can cover unread indexes.
template <int Size>
void map_run(Byte* buffer, const Byte* table, std::size_t count) {
    convert_run<1, Size>(buffer, count, [table](std::uint32_t index) { return load<Size>(table + index * Size); });
}

}  // namespace

std::size_t convert_pixels(std::span<std::uint8_t> buffer, std::size_t count, int from_size,
                           int to_size) {
    bool known = from_size >= 1 && from_size <= 4 && to_size >= 1 && to_size <= 4;
    if (known && from_size != to_size) {
        // Room is measured by the larger size, so input and output both fit: 10 bytes hold two
        // pixels when going from 3 to 4.
        std::size_t room = buffer.size() / static_cast<std::size_t>(std::max(from_size, to_size));
        convert_known(buffer.data(), std::min(count, room), from_size, to_size);
    }
    // Computed from the count asked for, even when the buffer had room for fewer.
    return count * static_cast<std::size_t>(std::max(to_size, 0));
}

std::size_t convert_grey_alpha(std::span<std::uint8_t> buffer, std::size_t count, int to_size) {
    if (to_size < 1 || to_size > 4) return count * static_cast<std::size_t>(std::max(to_size, 0));
    // The input takes 2 bytes a pixel even when the output takes 1, hence the minimum of 2.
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
    // An index byte can reach 255, so a table short of 256 entries (1024 bytes at 4 bytes each)
    // leaves the buffer unchanged.
    if (colour_table.size() < 256 * size) return;
    count = std::min(count, buffer.size() / size);
    switch (entry_size) {
    case 1: map_run<1>(buffer.data(), colour_table.data(), count); break;
    case 2: map_run<2>(buffer.data(), colour_table.data(), count); break;
    case 4: map_run<4>(buffer.data(), colour_table.data(), count); break;
    }
}

}  // namespace seq
