// Fuzz target: the run-length reader on its own, with read buffers down to
// the smallest it takes, so that packets straddle buffer loads as often as
// possible.
//
// Input:
//   0     pixel bytes: value % 6 (0 and 5 are sizes the reader refuses);
//         the size converted to while decoding: value / 6 % 4 + 1, from
//         grey with alpha when value / 24 is odd and the pixels 2 bytes
//   1     memory: blocks above 128 << (value % 8) refused; 7 refuses all
//   2, 3  seed of the read sizes (1 to 300 pixels each)
//   4...  the packets
//
// Invariants: rle_open fails exactly for the sizes it refuses and when no
// buffer of 128 bytes can be had, and then holds nothing; its buffer is the
// largest power of two the memory allows; every rle_read writes exactly
// count pixels into a destination of exactly that size (the sanitizer sees
// any byte past it); the pixels, over any split into reads, are those of a
// single pass over the packets with zeros past the end of the data; a
// second reader converting as it decodes gives, over the same split, those
// pixels converted in place; every block is released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "viewer/allocator.h"
#include "tests/fuzz/fuzz_check.h"
#include "viewer/image_file.h"
#include "viewer/pixel_convert.h"
#include "viewer/rle_reader.h"

namespace {

using namespace seq;

class LimitedAllocator final : public Allocator {
public:
    explicit LimitedAllocator(std::size_t limit) : limit_(limit) {}
    std::uint8_t* allocate(std::size_t size) override {
        if (size > limit_) return nullptr;
        ++held;
        auto* block = static_cast<std::uint8_t*>(std::malloc(size));
        std::memset(block, 0xA5, size);
        return block;
    }
    void release(std::uint8_t* block, std::size_t) override {
        --held;
        std::free(block);
    }
    int held = 0;

private:
    std::size_t limit_;
};

std::vector<std::uint8_t> single_pass(std::span<const std::uint8_t> packets, std::size_t pixel_bytes,
                                      std::size_t want) {
    auto at_or_zero = [&](std::size_t i) -> std::uint8_t { return i < packets.size() ? packets[i] : 0; };
    std::vector<std::uint8_t> out;
    out.reserve(want);
    std::size_t at = 0;
    while (out.size() < want) {
        if (at >= packets.size()) {
            out.resize(want, 0);
            break;
        }
        const std::uint8_t header = packets[at++];
        const std::size_t count = (header & 0x7Fu) + 1;
        if (header & 0x80) {
            std::vector<std::uint8_t> value;
            for (std::size_t b = 0; b < pixel_bytes; ++b) value.push_back(at_or_zero(at++));
            for (std::size_t p = 0; p < count; ++p) out.insert(out.end(), value.begin(), value.end());
        } else {
            for (std::size_t b = 0; b < count * pixel_bytes; ++b) out.push_back(at_or_zero(at++));
        }
    }
    out.resize(want);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int pixel_bytes = data[0] % 6;
    const unsigned memory = data[1] % 8;
    const std::size_t limit = memory == 7 ? 0 : std::size_t{128} << memory;
    std::uint32_t seed = data[2] | std::uint32_t{data[3]} << 8 | 1u << 16;
    const std::span<const std::uint8_t> packets(data + 4, size - 4);

    LimitedAllocator allocator(limit);
    {
        MemoryReader reader(packets);
        RleReader rle;
        const int opened = rle.rle_open(reader, pixel_bytes, allocator);
        const bool can_open = pixel_bytes >= 1 && pixel_bytes <= 4 && limit >= RleReader::smallest_buffer;
        FUZZ_CHECK((opened == 0) == can_open, "rle_open gave %d for %d-byte pixels, limit %zu", opened,
                   pixel_bytes, limit);
        if (opened != 0) {
            FUZZ_CHECK(allocator.held == 0, "a failed rle_open holds %d blocks", allocator.held);
            return 0;
        }
        const std::size_t expected_buffer = std::min<std::size_t>(RleReader::largest_buffer, limit);
        FUZZ_CHECK(rle.buffer_size() == expected_buffer, "read buffer of %zu bytes, limit %zu",
                   rle.buffer_size(), limit);

        // Enough pixels to use up the packets and go on past them.
        const std::size_t pb = static_cast<std::size_t>(pixel_bytes);
        const std::size_t total = packets.size() + 300;
        const std::vector<std::uint8_t> want = single_pass(packets, pb, total * pb);
        const int to_size = 1 + data[0] / 6 % 4;
        const bool grey_alpha = pixel_bytes == 2 && data[0] / 24 % 2 == 1;
        const auto to = static_cast<std::size_t>(to_size);
        std::vector<std::uint8_t> want_converted = want;
        want_converted.resize(total * std::max(pb, to));
        if (grey_alpha)
            convert_grey_alpha(want_converted, total, to_size);
        else
            convert_pixels(want_converted, total, pixel_bytes, to_size);
        MemoryReader converting_reader(packets);
        RleReader converting;
        FUZZ_CHECK(converting.rle_open(converting_reader, pixel_bytes, allocator) == 0,
                   "a second reader could not be opened");

        std::size_t done = 0;
        while (done < total) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t count = std::min<std::size_t>(total - done, 1 + (seed >> 16) % 300);
            auto destination = std::make_unique<std::uint8_t[]>(count * pb);
            rle.rle_read(destination.get(), count);
            FUZZ_CHECK(std::memcmp(destination.get(), want.data() + done * pb, count * pb) == 0,
                       "pixels %zu..%zu differ from one pass over the packets", done, done + count - 1);
            auto converted = std::make_unique<std::uint8_t[]>(count * to);
            converting.rle_read_converted(converted.get(), count, to_size, grey_alpha);
            FUZZ_CHECK(std::memcmp(converted.get(), want_converted.data() + done * to, count * to) == 0,
                       "pixels %zu..%zu converted to %d bytes%s differ from converting after decoding", done,
                       done + count - 1, to_size, grey_alpha ? " from grey with alpha" : "");
            done += count;
        }
    }
    FUZZ_CHECK(allocator.held == 0, "%d blocks still held after rle_close", allocator.held);
    return 0;
}
