#include "viewer/rle_reader.h"

#include <algorithm>
#include <cstring>

namespace seq {

namespace {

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

// The common case, in a loop of its own with the cursor in a register:
// packets that lie whole in this load (short of the end of the file's
// data) and that end within what is asked. It stops at the first packet
// that does not, which the general path then takes.
std::uint8_t* RleReader::decode_whole_packets(std::uint8_t* out, std::size_t& count, PixelConversion convert,
                                              std::size_t out_size) {
    const std::uint8_t* data = buffer_.data();
    const std::size_t limit = file_ended_ ? data_end_ : buffer_.size();
    const std::size_t size = pixel_bytes_;
    std::size_t at = cursor_;
    std::array<std::uint8_t, largest_pixel> value{};
    while (count > 0 && at < limit) {
        const std::uint8_t header = data[at];
        const std::size_t n = (header & 0x7Fu) + 1;
        const bool run = (header & 0x80) != 0;
        const std::size_t bytes = run ? size : n * size;
        if (n > count || limit - at < 1 + bytes) break;
        ++at;
        if (run) {
            if (convert) {
                convert(data + at, value.data(), 1);
                out = fill_run(out, value.data(), n, out_size);
            } else {
                out = fill_run(out, data + at, n, out_size);
            }
        } else if (convert) {
            convert(data + at, out, n);
            out += n * out_size;
        } else {
            std::memcpy(out, data + at, bytes);
            out += bytes;
        }
        at += bytes;
        count -= n;
    }
    cursor_ = at;
    return out;
}

void RleReader::decode(std::uint8_t* out, std::size_t count, PixelConversion convert, std::size_t out_size) {
    if (!buffer_) return;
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
            out = decode_whole_packets(out, count, convert, out_size);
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
    decode(destination, count, nullptr, pixel_bytes_);
}

void RleReader::rle_read_converted(std::uint8_t* destination, std::size_t count, PixelConversion convert,
                                   int to_size) {
    if (!convert || to_size < 1 || to_size > largest_pixel) return;
    decode(destination, count, convert, static_cast<std::size_t>(to_size));
}

}  // namespace seq
