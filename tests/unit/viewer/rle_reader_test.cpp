#include "viewer/rle_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/viewer/test_allocator.h"
#include "viewer/pixel_convert.h"

namespace seq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::larger_than;
using test::TestAllocator;

// Packets and the pixels they decode to, written side by side.
struct Packets {
    int pixel = 1;
    Bytes encoded;
    Bytes decoded;

    std::size_t pixel_bytes() const { return static_cast<std::size_t>(pixel); }

    // A pixel value that differs from its neighbours.
    Bytes value(int seed) const {
        Bytes v(pixel_bytes());
        for (int b = 0; b < pixel; ++b) v[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(seed * 31 + b * 7 + 1);
        return v;
    }
    Packets& run(int count, int seed) {
        encoded.push_back(static_cast<std::uint8_t>(0x80 | (count - 1)));
        Bytes v = value(seed);
        encoded.insert(encoded.end(), v.begin(), v.end());
        for (int i = 0; i < count; ++i) decoded.insert(decoded.end(), v.begin(), v.end());
        return *this;
    }
    Packets& raw(int count, int seed) {
        encoded.push_back(static_cast<std::uint8_t>(count - 1));
        for (int i = 0; i < count; ++i) {
            Bytes v = value(seed + i);
            encoded.insert(encoded.end(), v.begin(), v.end());
            decoded.insert(decoded.end(), v.begin(), v.end());
        }
        return *this;
    }
    // Packets up to exactly `offset` encoded bytes, so that the next packet
    // header lands there.
    Packets& pad_to(std::size_t offset) {
        int seed = 100;
        while (encoded.size() < offset) {
            std::size_t left = offset - encoded.size();
            if ((left - 1) % pixel_bytes() == 0 && (left - 1) / pixel_bytes() <= 128 && left > 1) {
                raw(static_cast<int>((left - 1) / pixel_bytes()), seed);
            } else {
                EXPECT_GE(left, std::size_t(pixel) + 1) << "cannot pad";
                run(3, seed++);
            }
        }
        EXPECT_EQ(encoded.size(), offset);
        return *this;
    }
    std::size_t pixels() const { return decoded.size() / pixel_bytes(); }
};

// Each call's pixels land in a block of their own with guard bytes behind
// it: a call that writes past the pixels it was asked for changes them,
// even where a later call would have written over those bytes.
template <typename Read>
Bytes read_in_calls(std::size_t total, std::size_t per_call, std::size_t pixel_size, Read read) {
    constexpr std::size_t guard = 32;
    Bytes out;
    for (std::size_t done = 0; done < total;) {
        const std::size_t n = std::min(per_call, total - done);
        Bytes block(n * pixel_size + guard, 0xEE);
        read(block.data(), n);
        EXPECT_EQ(Bytes(block.end() - guard, block.end()), Bytes(guard, 0xEE))
            << "written past pixels " << done << " to " << done + n - 1;
        out.insert(out.end(), block.begin(), block.end() - guard);
        done += n;
    }
    return out;
}

// Decodes all pixels, asking for `per_call` pixels at a time through a read
// buffer of `buffer_size` bytes.
Bytes decode(const Packets& p, std::size_t per_call, std::size_t buffer_size) {
    MemoryReader reader(p.encoded);
    TestAllocator memory(larger_than(buffer_size));
    RleReader rle;
    EXPECT_EQ(rle.rle_open(reader, p.pixel, memory), 0);
    EXPECT_EQ(rle.buffer_size(), buffer_size);
    Bytes out = read_in_calls(p.pixels(), per_call, p.pixel_bytes(),
                              [&](std::uint8_t* to, std::size_t n) { rle.rle_read(to, n); });
    rle.rle_close();
    return out;
}

struct StreamCase {
    const char* what;
    Packets packets;
};

std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> cases;
    auto add = [&](const char* what, int pixel, auto build) {
        Packets p;
        p.pixel = pixel;
        build(p);
        cases.push_back({what, p});
    };
    add("header 0xFF, 0x7F, 0x80, 0x00", 3, [](Packets& p) { p.run(128, 1).raw(128, 2).run(1, 3).raw(1, 4); });
    add("run of 128 over lines of 100", 1, [](Packets& p) { p.run(128, 5).run(72, 6).raw(100, 7); });
    add("raw of 128 3-byte pixels 10 bytes before the load's end", 3,
        [](Packets& p) { p.pad_to(128 - 11).raw(128, 8).run(5, 9); });
    add("run header the last byte of a load", 2, [](Packets& p) { p.pad_to(127).run(40, 10).raw(3, 11); });
    add("raw header the last byte of a load", 4, [](Packets& p) { p.pad_to(127).raw(40, 12).run(3, 13); });
    add("4-byte run value split 1 + 3", 4, [](Packets& p) { p.pad_to(126).run(9, 14).raw(2, 15); });
    add("raw packet ending exactly at a load's end", 1, [](Packets& p) { p.pad_to(100).raw(27, 16).run(2, 17); });
    add("many packets over many loads", 3, [](Packets& p) {
        for (int i = 0; i < 40; ++i) i % 3 ? p.raw(1 + i * 3, i) : p.run(1 + i * 3 % 128, i);
    });
    // Runs are written in blocks that may reach past their end, but never
    // past what a call asks for: runs of every length up to some blocks,
    // ending at every distance from the end of a call.
    for (int pixel = 1; pixel <= 4; ++pixel) {
        add("runs of 1 to 70 pixels", pixel, [](Packets& p) {
            for (int n = 1; n <= 70; ++n) p.run(n, n);
        });
        // With 129 pixels a call, the run of 128 ends the first call, with
        // a whole raw packet's bytes still in the load behind it.
        add("a run of 128 that ends a call", pixel, [](Packets& p) { p.run(1, 20).run(128, 21).raw(128, 22); });
    }
    return cases;
}

TEST(RleReader, PacketsAcrossLinesAndLoadsDecodeExactly) {
    for (const StreamCase& c : stream_cases()) {
        for (std::size_t buffer : {std::size_t{128}, std::size_t{8192}}) {
            for (std::size_t per_call : {1u, 7u, 100u, 128u, 129u, 1000u}) {
                SCOPED_TRACE(testing::Message() << c.what << ", buffer " << buffer << ", "
                                                << per_call << " pixels per call");
                EXPECT_EQ(decode(c.packets, per_call, buffer), c.packets.decoded);
            }
        }
    }
}

// Packet layouts for converting while decoding, for every file pixel size:
// a raw packet whose pixels meet a load's end at every byte of a pixel, a
// run whose value is split at every byte, packets across lines, and the
// zeros past the end of the data.
std::vector<StreamCase> layouts_for(int pixel) {
    std::vector<StreamCase> cases;
    auto add = [&](const char* what, auto build) {
        Packets p;
        p.pixel = pixel;
        build(p);
        cases.push_back({what, p});
    };
    const auto bytes = static_cast<std::size_t>(pixel);
    for (std::size_t before_end = 1; before_end <= 2 * bytes + 1; ++before_end)
        add("raw packet over a load's end", [&](Packets& p) { p.pad_to(128 - before_end).raw(128, 1).run(3, 2); });
    for (std::size_t split = 0; split <= bytes; ++split)
        add("run value split over two loads", [&](Packets& p) { p.pad_to(127 - split).run(90, 3).raw(5, 4); });
    add("runs and raws across lines", [](Packets& p) {
        for (int i = 0; i < 30; ++i) i % 2 ? p.raw(1 + i * 4, i) : p.run(1 + i * 7 % 128, i);
    });
    for (StreamCase& c : stream_cases())
        if (c.packets.pixel == pixel) cases.push_back(c);
    return cases;
}

// The pixels converted as they are decoded, `per_call` at a time, with
// `extra` pixels asked for past the end of the data.
Bytes decode_converted(const Packets& p, std::size_t extra, std::size_t per_call, std::size_t buffer_size,
                       int to_size, bool grey_alpha) {
    MemoryReader reader(p.encoded);
    TestAllocator memory(larger_than(buffer_size));
    RleReader rle;
    EXPECT_EQ(rle.rle_open(reader, p.pixel, memory), 0);
    return read_in_calls(p.pixels() + extra, per_call, static_cast<std::size_t>(to_size),
                         [&](std::uint8_t* to, std::size_t n) { rle.rle_read_converted(to, n, to_size, grey_alpha); });
}

// One pass gives byte for byte what decoding and then converting in place
// gives, for every pair of sizes and grey with alpha.
TEST(RleReader, ConvertingWhileDecodingMatchesDecodingThenConverting) {
    constexpr std::size_t extra = 50;
    for (int from = 1; from <= 4; ++from) {
        struct Target {
            int to;
            bool grey_alpha;
        };
        std::vector<Target> targets;
        for (int to = 1; to <= 4; ++to) {
            targets.push_back({to, false});
            if (from == 2) targets.push_back({to, true});
        }
        for (const StreamCase& c : layouts_for(from)) {
            // Decoded whole, zeros past the end, then converted in place.
            Bytes decoded = c.packets.decoded;
            decoded.resize(decoded.size() + extra * static_cast<std::size_t>(from), 0);
            const std::size_t total = c.packets.pixels() + extra;
            for (const Target& t : targets) {
                Bytes expected = decoded;
                expected.resize(total * static_cast<std::size_t>(std::max(from, t.to)));
                if (t.grey_alpha)
                    convert_grey_alpha(expected, total, t.to);
                else
                    convert_pixels(expected, total, from, t.to);
                expected.resize(total * static_cast<std::size_t>(t.to));
                for (std::size_t buffer : {std::size_t{128}, std::size_t{8192}}) {
                    for (std::size_t per_call : {1u, 7u, 100u, 128u, 129u, 1000u}) {
                        SCOPED_TRACE(testing::Message() << c.what << ", " << from << " to " << t.to
                                                        << (t.grey_alpha ? " grey with alpha" : "") << ", buffer "
                                                        << buffer << ", " << per_call << " per call");
                        ASSERT_EQ(decode_converted(c.packets, extra, per_call, buffer, t.to, t.grey_alpha), expected);
                    }
                }
            }
        }
    }
}

TEST(RleReader, RunCarriesItsValueIntoTheNextLine) {
    Packets p;
    p.run(128, 42);
    MemoryReader reader(p.encoded);
    RleReader rle;
    ASSERT_EQ(rle.rle_open(reader, 1), 0);
    Bytes first(100), second(28);
    rle.rle_read(first.data(), 100);
    rle.rle_read(second.data(), 28);
    EXPECT_EQ(first, Bytes(100, p.value(42)[0]));
    EXPECT_EQ(second, Bytes(28, p.value(42)[0]));
}

// What a cut file does not supply is zero, never what the buffer held.
TEST(RleReader, FileEndingEarlyGivesZeroPixels) {
    struct Cut {
        const char* what;
        std::ptrdiff_t keep;  // encoded bytes kept of the packets below
    };
    Packets p;
    p.pixel = 3;
    p.raw(10, 1).run(50, 2);
    for (Cut cut : {Cut{"inside a raw packet", 1 + 3 * 4}, Cut{"at a packet's end", 31},
                    Cut{"after a run header", 32}, Cut{"nothing at all", 0}}) {
        SCOPED_TRACE(cut.what);
        Bytes encoded(p.encoded.begin(), p.encoded.begin() + cut.keep);
        MemoryReader reader(encoded);
        TestAllocator memory(larger_than(128));
        RleReader rle;
        ASSERT_EQ(rle.rle_open(reader, 3, memory), 0);
        Bytes out(400 * 3, 0xEE);
        rle.rle_read(out.data(), 400);
        Bytes expected(400 * 3, 0);
        std::ptrdiff_t supplied = cut.keep > 1 ? (cut.keep - 1) / 3 * 3 : 0;
        std::copy(p.decoded.begin(), p.decoded.begin() + supplied, expected.begin());
        EXPECT_EQ(out, expected);
    }
}

TEST(RleReader, ReadBufferHalvesWhileMemoryIsShort) {
    MemoryReader reader({});
    {
        TestAllocator memory(larger_than(1023));
        RleReader rle;
        ASSERT_EQ(rle.rle_open(reader, 1, memory), 0);
        EXPECT_EQ(rle.buffer_size(), 512u);
        EXPECT_EQ(memory.requests, (std::vector<std::size_t>{32768, 16384, 8192, 4096, 2048, 1024, 512}));
    }
    {
        TestAllocator memory(larger_than(127));
        RleReader rle;
        EXPECT_EQ(rle.rle_open(reader, 1, memory), -1);
        EXPECT_EQ(memory.requests.back(), 128u);
        EXPECT_EQ(memory.held(), 0u);
        EXPECT_EQ(rle.buffer_size(), 0u);
    }
    {
        RleReader rle;
        EXPECT_EQ(rle.rle_open(reader, 5), -1);  // pixels above 32 bits
    }
}

}  // namespace
}  // namespace seq
