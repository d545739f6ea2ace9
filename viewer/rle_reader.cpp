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
    return 0;
}

void RleReader::rle_close() {
    buffer_.reset();
    file_ = nullptr;
}

void RleReader::refill() {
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

void RleReader::rle_read(std::uint8_t* destination, std::size_t count) {
    if (!buffer_) return;
    while (count > 0) {
        // Past the end of the file the zeros decode one zero pixel at a
        // time; a tiny file that claims a huge image must not cost that.
        if (rle_at_end()) {
            std::memset(destination, 0, count * pixel_bytes_);
            return;
        }
        if (packet_left_ == 0) {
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
            } else {
                std::uint8_t header = next_byte();
                packet_is_run_ = (header & 0x80) != 0;
                packet_left_ = (header & 0x7Fu) + 1;
                // A run value may straddle two buffer loads.
                if (packet_is_run_)
                    for (std::size_t i = 0; i < pixel_bytes_; ++i) run_value_[i] = next_byte();
            }
        }
        std::size_t n = std::min(packet_left_, count);
        packet_left_ -= n;
        count -= n;
        if (packet_is_run_) {
            destination = fill_run(destination, run_value_.data(), n, pixel_bytes_);
        } else {
            // As few block copies as the buffer boundaries allow.
            std::size_t remaining = n * pixel_bytes_;
            while (remaining > 0) {
                if (cursor_ >= buffer_.size()) refill();
                std::size_t part = std::min(remaining, buffer_.size() - cursor_);
                std::memcpy(destination, buffer_.data() + cursor_, part);
                cursor_ += part;
                destination += part;
                remaining -= part;
            }
        }
    }
}

}  // namespace seq
