// Pixel-depth conversion and colour-map lookup, in place.
//
// Pixel layouts, the same in the file and on the board (little-endian):
//
//   1 byte   a grey level, or a colour map index
//   2 bytes  a word: bit 15 attribute, bits 14-10 red, 9-5 green, 4-0 blue
//   3 bytes  blue, green, red
//   4 bytes  blue, green, red, attribute
//
// Both routines work in the buffer that holds the data: it must have room
// for `count` pixels of the larger of the two sizes. Input pixels lie packed
// from the start; output pixels are left packed from the start. Pixels that
// the buffer has no room for are left alone.
//
// Narrowing a pixel: grey is (b + g + r + 2) / 3; a 2-byte pixel keeps the
// top five bits of each channel (and bit 7 of the attribute in bit 15).
// Widening a 5-bit channel c gives E(c) = c * 8, with the three low bits set
// as well when that is not 0, so that 31 becomes 255 and 0 stays 0. A grey
// value v becomes v / 8 in all three 5-bit fields. The attribute becomes 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace seq {

// Converts `count` pixels from `from_size` to `to_size` bytes (1 to 4 each);
// equal sizes or sizes outside 1 to 4 change nothing. Returns count *
// to_size, the bytes that the output occupies.
std::size_t convert_pixels(std::span<std::uint8_t> buffer, std::size_t count, int from_size,
                           int to_size);

// Converts `count` grey-and-alpha pixels of 2 bytes (the grey level, then
// the alpha byte) to `to_size` bytes (1 to 4) the way a 4-byte pixel of
// that grey on all three channels, with that alpha as its attribute, would
// convert. Returns count * to_size; sizes outside 1 to 4 change nothing.
std::size_t convert_grey_alpha(std::span<std::uint8_t> buffer, std::size_t count, int to_size);

// The same conversions out of place: `count` pixels at `from` become
// pixels at `to`, which must not overlap them, byte for byte as the
// in-place routine would leave them. Used where pixels are converted on
// their way from one buffer into another, saving a copy (the run-length
// reader's, from pixel_values.h).
using PixelConversion = void (*)(const std::uint8_t* from, std::uint8_t* to, std::size_t count);

// Reverses the order of the `count` pixels of `size` bytes (1 to 4) at the
// start of the buffer: a line stored right to left becomes left to right.
void mirror_pixels(std::span<std::uint8_t> buffer, std::size_t count, int size);

// Replaces each of the `count` index bytes at the start of the buffer by
// its colour table entry (entry i at byte i * entry_size), for entry sizes
// 1, 2 and 4; any other size changes nothing. The table must hold 256
// entries.
void map_pixels(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> colour_table,
                std::size_t count, int entry_size);

}  // namespace seq
