/*
 * Checks the in-place pixel routines: conversion between sizes of 1 to 4 bytes, conversion of grey
 * with alpha, mirroring of a line and lookup through a table. Input and output share one buffer,
 * so besides the value of single pixels the tests run long lines, where a wrong walking order
 * would destroy input not yet read. Expected bytes come from literal tables, from converting
 * pixels one by one, or from plain copy loops into a separate buffer.
 */
#include "viewer/pixel_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace seq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts `in` (count pixels of `from` bytes) in a buffer with room for
// the larger size, and returns the output bytes.
Bytes converted(const Bytes& in, int from, int to) {
    std::size_t count = in.size() / static_cast<std::size_t>(from);
    // The filler 0xEE makes bytes the conversion fails to write show up in the result. Two pixels
    // from 1 to 4 bytes get 8 bytes here, with input in the first 2; from 4 to 1 the input fills
    // all 8 and the output only the first 2.
    Bytes buffer(count * static_cast<std::size_t>(std::max(from, to)), 0xEE);
    std::copy(in.begin(), in.end(), buffer.begin());
    std::size_t out = convert_pixels(buffer, count, from, to);
    EXPECT_EQ(out, count * static_cast<std::size_t>(to));
    buffer.resize(out);
    return buffer;
}

// One pixel before and after conversion, in memory order; from and to are bytes per pixel, and
// 2-byte pixels are stored low byte first.
struct ConversionCase {
    int from, to;
    Bytes in, out;
};

TEST(ConvertPixels, EveryDirectionByTheTable) {
    // Three colour bytes come as blue, green, red. For example {8, 16, 24, 0xFF} gives the fields
    // 1, 2 and 3, so 1 + 2 * 32 + 3 * 1024 plus bit 15 is 0x8C41, stored as 0x41, 0x8C.
    const ConversionCase cases[] = {
        // 1 -> 2: v / 8 in all three fields.
        {1, 2, {0}, {0x00, 0x00}},
        {1, 2, {255}, {0xFF, 0x7F}},
        {1, 2, {8}, {0x21, 0x04}},
        {1, 3, {77}, {77, 77, 77}},
        {1, 4, {77}, {77, 77, 77, 0}},
        // 2 -> 1: the average of the 5-bit fields, times 8.
        {2, 1, {0xFF, 0x7F}, {248}},
        {2, 1, {0x00, 0x00}, {0}},
        {2, 1, {0x00, 0x80}, {0}},
        {2, 1, {0x00, 0x7C}, {88}},  // red 31 alone: (31 + 2) / 3 * 8
        // 2 -> 3 and 2 -> 4: E(c), attribute dropped.
        {2, 3, {0xFF, 0x7F}, {255, 255, 255}},
        {2, 3, {0x21, 0x04}, {15, 15, 15}},
        {2, 3, {0x00, 0x00}, {0, 0, 0}},
        {2, 3, {0x00, 0x7C}, {0, 0, 255}},
        {2, 3, {0xE0, 0x83}, {0, 255, 0}},
        {2, 4, {0x1F, 0x80}, {255, 0, 0, 0}},
        {2, 4, {0x21, 0x04}, {15, 15, 15, 0}},
        // 3 -> 1 and 4 -> 1: (b + g + r + 2) / 3.
        {3, 1, {30, 60, 90}, {60}},
        {3, 1, {255, 255, 255}, {255}},
        {3, 1, {0, 0, 1}, {1}},
        {4, 1, {30, 60, 90, 0xFF}, {60}},
        {4, 1, {255, 255, 255, 0}, {255}},
        {4, 1, {0, 0, 1, 0}, {1}},
        // 3 -> 2 and 4 -> 2: top five bits, bit 7 of the attribute in bit 15.
        {3, 2, {255, 0, 0}, {0x1F, 0x00}},
        {3, 2, {7, 7, 7}, {0x00, 0x00}},
        {3, 2, {0, 0, 255}, {0x00, 0x7C}},
        {4, 2, {0, 0, 0, 0x80}, {0x00, 0x80}},
        {4, 2, {0, 0, 0, 0x7F}, {0x00, 0x00}},
        {4, 2, {8, 16, 24, 0xFF}, {0x41, 0x8C}},
        {3, 4, {1, 2, 3}, {1, 2, 3, 0}},
        {4, 3, {1, 2, 3, 4}, {1, 2, 3}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " input " << int{c.in[0]});
        EXPECT_EQ(converted(c.in, c.from, c.to), c.out);
    }
}

// Converting a long run in place gives each pixel what converting it alone
// gives: the walking order never overwrites an input before it is read.
TEST(ConvertPixels, LongRunsInPlaceMatchPixelByPixel) {
    // Going from 1 to 4 bytes, pixel 1 is written to bytes 4 to 7, where the inputs of pixels 4 to
    // 7 still lie, so growing pixels must be handled from the end; shrinking ones need the
    // opposite order.
    for (int from = 1; from <= 4; ++from) {
        for (int to = 1; to <= 4; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const std::size_t count = 1001;  // several blocks and a ragged end
            const auto from_bytes = static_cast<std::size_t>(from);
            Bytes in(count * from_bytes);
            // The i / 7 term keeps the bytes from repeating every 256, so a pixel taken from the
            // wrong place shows.
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
            Bytes expected;
            for (std::size_t p = 0; p < count; ++p) {
                // A pixel alone in its buffer has no neighbour to overwrite, which makes it the
                // reference for the long run.
                Bytes one(in.data() + p * from_bytes, in.data() + (p + 1) * from_bytes);
                Bytes out = converted(one, from, to);
                expected.insert(expected.end(), out.begin(), out.end());
            }
            EXPECT_EQ(converted(in, from, to), expected);
        }
    }
}

// The return value is still count times the target size, even where no byte is touched: 2 pixels
// from size 5 to 1 report 2.
TEST(ConvertPixels, NothingChangesForNoPixelsEqualSizesOrUnknownSizes) {
    Bytes buffer = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes original = buffer;
    EXPECT_EQ(convert_pixels(buffer, 0, 1, 4), 0u);
    EXPECT_EQ(convert_pixels(buffer, 2, 3, 3), 6u);
    EXPECT_EQ(convert_pixels(buffer, 2, 5, 1), 2u);
    EXPECT_EQ(convert_pixels(buffer, 2, 1, 0), 0u);
    EXPECT_EQ(buffer, original);
}

TEST(ConvertPixels, PixelsBeyondTheBufferAreLeftAlone) {
    Bytes buffer = {10, 20, 30, 40};
    convert_pixels(buffer, 4, 1, 4);  // room for one 4-byte pixel only
    EXPECT_EQ(buffer, (Bytes{10, 10, 10, 0}));
}

// A grey-and-alpha pixel converts as the 4-byte pixel (grey, grey, grey,
// alpha) would; in place over a long run too.
TEST(ConvertGreyAlpha, GreyOnEveryChannelAlphaAsTheAttribute) {
    const ConversionCase cases[] = {
        {2, 1, {200, 0x00}, {200}},
        {2, 1, {7, 0xFF}, {7}},
        {2, 2, {255, 0x80}, {0xFF, 0xFF}},  // 31 in every field, bit 15 from alpha bit 7
        {2, 2, {255, 0x7F}, {0xFF, 0x7F}},
        {2, 2, {8, 0x00}, {0x21, 0x04}},
        {2, 3, {90, 0x40}, {90, 90, 90}},
        {2, 4, {90, 0x40}, {90, 90, 90, 0x40}},
        {2, 4, {0, 0xFF}, {0, 0, 0, 0xFF}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to << " grey " << int{c.in[0]} << " alpha " << int{c.in[1]});
        // The input always takes 2 bytes, so that is the least room even when the output is 1
        // byte.
        Bytes buffer(static_cast<std::size_t>(std::max(2, c.to)), 0xEE);
        std::copy(c.in.begin(), c.in.end(), buffer.begin());
        EXPECT_EQ(convert_grey_alpha(buffer, 1, c.to), static_cast<std::size_t>(c.to));
        buffer.resize(static_cast<std::size_t>(c.to));
        EXPECT_EQ(buffer, c.out);

        // The same pixel and its neighbours in a long run.
        const std::size_t count = 301;
        Bytes run(count * static_cast<std::size_t>(std::max(2, c.to)), 0xEE);
        for (std::size_t i = 0; i < count; ++i) {
            // Only pixel 150 holds the case; the others count grey up and alpha down, wrapping at
            // 256, so that its neighbours differ from it.
            run[2 * i] = static_cast<std::uint8_t>(i == 150 ? c.in[0] : i);
            run[2 * i + 1] = static_cast<std::uint8_t>(i == 150 ? c.in[1] : 255 - i);
        }
        convert_grey_alpha(run, count, c.to);
        // Pixel 150 is read from bytes 300 and 301 but lands at 150 times the output size, byte
        // 600 for 4-byte pixels.
        EXPECT_EQ(Bytes(run.begin() + 150 * c.to, run.begin() + 151 * c.to), c.out);
        EXPECT_EQ(run[0], 0);  // pixel 0 is grey 0 in every layout
    }
}

TEST(MirrorPixels, LinesTurnRoundWholePixelAtATime) {
    for (int size = 1; size <= 4; ++size) {
        SCOPED_TRACE(size);
        const auto bytes = static_cast<std::size_t>(size);
        for (std::size_t count : {0u, 1u, 2u, 5u, 640u}) {
            // The three extra bytes must keep 0xEE, which catches a write past the line's end.
            Bytes buffer(count * bytes + 3, 0xEE);
            for (std::size_t i = 0; i < count * bytes; ++i)
                buffer[i] = static_cast<std::uint8_t>(i * 13 + 1);
            Bytes expected = buffer;
            // With 5 pixels, output pixel 0 is input pixel 4. The bytes inside a pixel keep their
            // order.
            for (std::size_t p = 0; p < count; ++p)
                std::copy_n(buffer.data() + (count - 1 - p) * bytes, bytes, expected.data() + p * bytes);
            mirror_pixels(buffer, count, size);
            EXPECT_EQ(buffer, expected) << count;
        }
    }
}

// Builds 256 entries whose bytes all differ within an entry, so mixed-up bytes show: entry 1 of
// size 4 is 01, 54, AB, FE. Table bytes behind the last entry stay zero.
Bytes table_of(int entry_size) {
    Bytes table(2048);
    const auto entry = static_cast<std::size_t>(entry_size);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t b = 0; b < entry; ++b)
            table[i * entry + b] = static_cast<std::uint8_t>(i ^ (b * 0x55));
    return table;
}

TEST(MapPixels, IndexesBecomeTableEntriesInPlace) {
    for (int size : {1, 2, 4}) {
        SCOPED_TRACE(size);
        const Bytes table = table_of(size);
        const std::size_t count = 700;
        const auto entry = static_cast<std::size_t>(size);
        Bytes buffer(count * entry, 0xEE);
        // The indexes sit packed in the first 700 bytes, whatever the entry size, so wider entries
        // grow over indexes still to be read. They fall from 255 to 0 and start again at pixel
        // 256.
        for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(255 - i % 256);
        Bytes expected;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t index = 255 - i % 256;
            expected.insert(expected.end(), table.data() + index * entry, table.data() + (index + 1) * entry);
        }
        map_pixels(buffer, table, count, size);
        EXPECT_EQ(buffer, expected);
    }
}

TEST(MapPixels, OtherEntrySizesChangeNothing) {
    const Bytes table = table_of(4);
    // Nine bytes would hold three 3-byte entries, so it is the entry size and not a lack of room
    // that leaves the buffer unchanged.
    Bytes buffer = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    const Bytes original = buffer;
    map_pixels(buffer, table, 3, 3);
    map_pixels(buffer, table, 3, 0);
    EXPECT_EQ(buffer, original);
}

}  // namespace
}  // namespace seq
