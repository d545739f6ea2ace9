#include "viewer/rle_reader.h"

#include <endian.h>

#include <algorithm>
#include <cstring>

#include "viewer/pixel_values.h"

namespace seq {

namespace {

using pixels::Byte;

// A run written with its pixel size known to the compiler, so that each
// pixel is one or two stores instead of a call to copy a few bytes.
template <std::size_t Size>
std::uint8_t* fill_run(std::uint8_t* out, const std::uint8_t* value, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, out += Size) std::memcpy(out, value, Size);
    return out;
}

std::uint8_t* fill_run(std::uint8_t* out, const std::uint8_t* value, std::size_t n, std::size_t size) {
    switch (size) {
    case 1: std::memset(out, value[0], n); return out + n;
    case 2: return fill_run<2>(out, value, n);
    case 3: return fill_run<3>(out, value, n);
    default: return fill_run<4>(out, value, n);
    }
}

// A run of `n` pixels of the value `v` in blocks of 8- and 16-byte stores
// of the value repeated, the last block running past the run's end into
// pixels that the next packets write: most runs are then one block,
// whatever their length, with no loop per pixel. Blocks are 32 bytes; for
// 3-byte pixels 24, as four stores 6 bytes (two pixels) apart, which write
// 2 bytes beyond the block. So up to run_overshoot pixels behind the run
// must be room the caller may write.
template <int Size>
constexpr std::size_t run_block = Size == 3 ? 8 : 32 / Size;  // pixels
template <int Size>
constexpr std::size_t run_overshoot = run_block<Size>;

template <int Size>
Byte* fill_run_blocks(Byte* out, std::uint32_t v, std::size_t n) {
    std::uint64_t word;
    if constexpr (Size == 3) {
        const std::uint64_t p = v & 0xFFFFFFu;
        word = p | p << 24 | p << 48;
    } else {
        constexpr std::uint64_t spread = Size == 1 ? 0x0101010101010101u : Size == 2 ? 0x0001000100010001u
                                                                                     : 0x0000000100000001u;
        constexpr std::uint64_t mask = Size == 4 ? 0xFFFFFFFFu : (std::uint64_t{1} << (8 * Size)) - 1;
        word = (v & mask) * spread;
    }
    word = htole64(word);
    Byte* const end = out + n * Size;
    if constexpr (Size == 3) {
        do {
            for (std::size_t k = 0; k < 4; ++k) std::memcpy(out + k * 6, &word, 8);
            out += run_block<Size> * Size;
        } while (out < end);
    } else {
        // Two 16-byte stores.
        const std::uint64_t pair[2] = {word, word};
        do {
            std::memcpy(out, pair, 16);
            std::memcpy(out + 16, pair, 16);
            out += 32;
        } while (out < end);
    }
    return end;
}

// The same with `room` pixels (at least n) free from `out` on: in blocks
// where the room allows, else pixel by pixel.
template <int Size>
Byte* fill_run_wide(Byte* out, std::uint32_t v, std::size_t n, std::size_t room) {
    if (room < n + run_overshoot<Size>) {
        for (std::size_t i = 0; i < n; ++i, out += Size) pixels::store<Size>(out, v);
        return out;
    }
    return fill_run_blocks<Size>(out, v, n);
}

// What a packet loop does with pixels of From bytes: a run's value is
// converted once, a raw packet's pixels in bulk.
template <int From, int To>
struct Converting {
    static constexpr int from = From, to = To;
    static std::uint32_t value(std::uint32_t v) { return pixels::converted<From, To>(v); }
    static void bulk(const Byte* in, Byte* out, std::size_t n) { pixels::convert_into<From, To>(in, out, n); }
};

template <int Size>
struct Copying {
    static constexpr int from = Size, to = Size;
    static std::uint32_t value(std::uint32_t v) { return v; }
    static void bulk(const Byte* in, Byte* out, std::size_t n) { std::memcpy(out, in, n * Size); }
};

template <int To>
struct FromGreyAlpha {
    static constexpr int from = 2, to = To;
    static std::uint32_t value(std::uint32_t v) { return pixels::grey_alpha_converted<To>(v); }
    static void bulk(const Byte* in, Byte* out, std::size_t n) { pixels::grey_alpha_into<To>(in, out, n); }
};

// A pixel value from the read buffer; a 3-byte one is loaded as 4 bytes
// and cut, which the caller makes safe by leaving a byte behind it.
template <int Size>
std::uint32_t load_value(const Byte* p) {
    if constexpr (Size == 3) return pixels::load<4>(p) & 0xFFFFFFu;
    return pixels::load<Size>(p);
}

// The common case, in a loop of its own with everything in registers:
// packets that lie whole in data[at, limit) with a byte to spare, and that
// end within the `count` pixels asked for. It stops at the first packet
// that does not, which the packet by packet path then takes.
template <class How>
Byte* decode_whole_packets(const Byte* data, std::size_t& at, std::size_t limit, Byte* out, std::size_t& count) {
    constexpr std::size_t from = How::from;
    constexpr std::size_t to = How::to;
    std::size_t i = at;
    std::size_t left = count;
    // Far from both ends no packet can reach either, whatever its header
    // says: the packets there are taken without a check of their own.
    constexpr std::size_t longest_packet = 2 + 128 * from;  // with the byte to spare
    constexpr std::size_t most_pixels = 128 + run_overshoot<to>;
    while (left >= most_pixels && limit - i >= longest_packet) {
        const Byte header = data[i];
        const std::size_t n = (header & 0x7Fu) + 1;
        if ((header & 0x80) != 0) {
            out = fill_run_blocks<to>(out, How::value(load_value<from>(data + i + 1)), n);
            i += 1 + from;
        } else {
            How::bulk(data + i + 1, out, n);
            out += n * to;
            i += 1 + n * from;
        }
        left -= n;
    }
    while (left > 0 && i < limit) {
        const Byte header = data[i];
        const std::size_t n = (header & 0x7Fu) + 1;
        const bool run = (header & 0x80) != 0;
        const std::size_t bytes = run ? from : n * from;
        if (n > left || limit - i < 2 + bytes) break;
        if (run)
            out = fill_run_wide<to>(out, How::value(load_value<from>(data + i + 1)), n, left);
        else {
            How::bulk(data + i + 1, out, n);
            out += n * to;
        }
        i += 1 + bytes;
        left -= n;
    }
    at = i;
    count = left;
    return out;
}

}  // namespace

// The loop over whole packets for the pair of sizes, and the conversion for
// what is left to the packet by packet path.
struct RleDecoding {
    Byte* (*whole_packets)(const Byte* data, std::size_t& at, std::size_t limit, Byte* out, std::size_t& count);
    PixelConversion convert;  // nullptr: the pixels are copied
    std::size_t out_size;
};

namespace {

template <class How>
constexpr RleDecoding decoding_of(bool copies) {
    return {decode_whole_packets<How>, copies ? nullptr : &How::bulk, std::size_t{How::to}};
}

// By pixel sizes: copying where they are equal, converting where not; and
// grey with alpha.
const RleDecoding* decoding_for(std::size_t from_size, int to_size, bool grey_alpha) {
    static constexpr RleDecoding by_sizes[4][4] = {
        {decoding_of<Copying<1>>(true), decoding_of<Converting<1, 2>>(false), decoding_of<Converting<1, 3>>(false),
         decoding_of<Converting<1, 4>>(false)},
        {decoding_of<Converting<2, 1>>(false), decoding_of<Copying<2>>(true), decoding_of<Converting<2, 3>>(false),
         decoding_of<Converting<2, 4>>(false)},
        {decoding_of<Converting<3, 1>>(false), decoding_of<Converting<3, 2>>(false), decoding_of<Copying<3>>(true),
         decoding_of<Converting<3, 4>>(false)},
        {decoding_of<Converting<4, 1>>(false), decoding_of<Converting<4, 2>>(false),
         decoding_of<Converting<4, 3>>(false), decoding_of<Copying<4>>(true)},
    };
    static constexpr RleDecoding from_grey_alpha[4] = {
        decoding_of<FromGreyAlpha<1>>(false), decoding_of<FromGreyAlpha<2>>(false),
        decoding_of<FromGreyAlpha<3>>(false), decoding_of<FromGreyAlpha<4>>(false)};
    if (from_size < 1 || from_size > 4 || to_size < 1 || to_size > 4) return nullptr;
    const auto to = static_cast<std::size_t>(to_size - 1);
    if (grey_alpha) return from_size == 2 ? &from_grey_alpha[to] : nullptr;
    return &by_sizes[from_size - 1][to];
}

}  // namespace

int RleReader::rle_open(SeekableReader& file, int pixel_bytes, Allocator& allocator) {
    rle_close();
    if (pixel_bytes < 1 || pixel_bytes > largest_pixel) return -1;
    for (std::size_t size = largest_buffer; size >= smallest_buffer; size /= 2) {
        buffer_ = Buffer::allocate(allocator, size);
        if (buffer_) break;
    }
    if (!buffer_) return -1;
    file_ = &file;
    pixel_bytes_ = static_cast<std::size_t>(pixel_bytes);
    cursor_ = buffer_.size();  // the first access loads the buffer
    packet_left_ = 0;
    packet_is_run_ = false;
    data_end_ = 0;
    file_ended_ = false;
    ran_out_ = false;
    return 0;
}

void RleReader::rle_close() {
    buffer_.reset();
    file_ = nullptr;
}

void RleReader::refill() {
    if (file_ended_ && cursor_ > data_end_) ran_out_ = true;
    std::size_t got = file_->read(buffer_.bytes());
    std::memset(buffer_.data() + got, 0, buffer_.size() - got);
    cursor_ = 0;
    data_end_ = got;
    file_ended_ = got < buffer_.size();
}

std::uint8_t RleReader::next_byte() {
    if (cursor_ >= buffer_.size()) refill();
    return buffer_.data()[cursor_++];
}

void RleReader::start_packet() {
    const std::uint8_t* at = buffer_.data() + cursor_;
    if (cursor_ + 1 + largest_pixel <= buffer_.size()) {
        // The header and a whole run value lie in this load.
        packet_is_run_ = (at[0] & 0x80) != 0;
        packet_left_ = (at[0] & 0x7Fu) + 1;
        ++cursor_;
        if (packet_is_run_) {
            std::memcpy(run_value_.data(), at + 1, largest_pixel);
            cursor_ += pixel_bytes_;
        }
        return;
    }
    std::uint8_t header = next_byte();
    packet_is_run_ = (header & 0x80) != 0;
    packet_left_ = (header & 0x7Fu) + 1;
    // A run value may straddle two buffer loads.
    if (packet_is_run_)
        for (std::size_t i = 0; i < pixel_bytes_; ++i) run_value_[i] = next_byte();
}

// As few block copies as the buffer boundaries allow.
std::uint8_t* RleReader::copy_raw(std::uint8_t* out, std::size_t pixels) {
    std::size_t remaining = pixels * pixel_bytes_;
    while (remaining > 0) {
        if (cursor_ >= buffer_.size()) refill();
        std::size_t part = std::min(remaining, buffer_.size() - cursor_);
        std::memcpy(out, buffer_.data() + cursor_, part);
        cursor_ += part;
        out += part;
        remaining -= part;
    }
    return out;
}

// The whole pixels of each load in one conversion; a pixel split between
// two loads is put together first.
std::uint8_t* RleReader::convert_raw(std::uint8_t* out, std::size_t pixels, PixelConversion convert,
                                     std::size_t out_size) {
    while (pixels > 0) {
        if (cursor_ >= buffer_.size()) refill();
        const std::size_t left = buffer_.size() - cursor_;
        // Mostly the whole packet lies in this load: no division then.
        const std::size_t whole = pixels * pixel_bytes_ <= left ? pixels : left / pixel_bytes_;
        if (whole > 0) {
            convert(buffer_.data() + cursor_, out, whole);
            cursor_ += whole * pixel_bytes_;
            out += whole * out_size;
            pixels -= whole;
            continue;
        }
        std::array<std::uint8_t, largest_pixel> split{};
        for (std::size_t i = 0; i < pixel_bytes_; ++i) split[i] = next_byte();
        convert(split.data(), out, 1);
        out += out_size;
        --pixels;
    }
    return out;
}

void RleReader::decode(std::uint8_t* out, std::size_t count, const RleDecoding& how) {
    if (!buffer_) return;
    const PixelConversion convert = how.convert;
    const std::size_t out_size = how.out_size;
    std::array<std::uint8_t, largest_pixel> value{};
    while (count > 0) {
        // Past the end of the file the zeros decode one zero pixel at a
        // time; a tiny file that claims a huge image must not cost that.
        if (rle_at_end()) {
            ran_out_ = true;
            if (!convert) {
                std::memset(out, 0, count * out_size);
                return;
            }
            const std::array<std::uint8_t, largest_pixel> zero{};
            convert(zero.data(), value.data(), 1);
            fill_run(out, value.data(), count, out_size);
            return;
        }
        if (packet_left_ == 0) {
            // Short of the end of the file's data: the zeros behind it are
            // no packets of the file's own.
            const std::size_t limit = file_ended_ ? data_end_ : buffer_.size();
            out = how.whole_packets(buffer_.data(), cursor_, limit, out, count);
            if (count == 0) return;
            start_packet();
        }
        std::size_t n = std::min(packet_left_, count);
        packet_left_ -= n;
        count -= n;
        if (packet_is_run_) {
            if (convert) {
                convert(run_value_.data(), value.data(), 1);
                out = fill_run(out, value.data(), n, out_size);
            } else {
                out = fill_run(out, run_value_.data(), n, out_size);
            }
        } else {
            out = convert ? convert_raw(out, n, convert, out_size) : copy_raw(out, n);
        }
    }
}

void RleReader::rle_read(std::uint8_t* destination, std::size_t count) {
    if (const RleDecoding* how = decoding_for(pixel_bytes_, static_cast<int>(pixel_bytes_), false))
        decode(destination, count, *how);
}

void RleReader::rle_read_converted(std::uint8_t* destination, std::size_t count, int to_size, bool grey_alpha) {
    if (const RleDecoding* how = decoding_for(pixel_bytes_, to_size, grey_alpha)) decode(destination, count, *how);
}

}  // namespace seq
