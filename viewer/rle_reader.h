// The Targa run-length packet decoder.
//
// Packets, from where the image data begins:
//
//   header  1 byte    bit 7: 1 run packet, 0 raw packet
//                     bits 6-0: pixel count - 1 (so 1 to 128 pixels)
//   run     1 pixel   one value, repeated count times
//   raw     count pixels, in order
//
// NOTE: packets need not end at a line's end, nor at the end of a buffer
// load. The reader keeps its packet state from one rle_read to the next, so
// a packet may run across a line end, across buffer loads, and across both.
//
// The file is read in blocks of buffer_size bytes (32,768, or half of that
// again and again down to 128 when memory is short): a frame then takes a
// few dozen reads, where blocks of 8,192 cost it a quarter of its time in
// the system calls alone. A file that ends early
// decodes as zero pixels for everything missing: the part of a load that the
// file did not supply is zero, which reads as raw packets of one zero pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/allocator.h"
#include "viewer/image_file.h"
#include "viewer/pixel_convert.h"

namespace seq {

// How pixels leave the reader, for one pair of pixel sizes (rle_reader.cpp).
struct RleDecoding;

class RleReader {
public:
    static constexpr std::size_t largest_buffer = 32768;
    static constexpr std::size_t smallest_buffer = 128;
    static constexpr int largest_pixel = 4;

    RleReader() = default;
    RleReader(const RleReader&) = delete;
    RleReader& operator=(const RleReader&) = delete;
    ~RleReader() { rle_close(); }

    // Sets the reader up on `file` at the first byte of the packets, for
    // pixels of `pixel_bytes` (1 to 4). 0, or -1 when no read buffer can be
    // had (or the pixel size is not one it decodes); then it holds nothing.
    int rle_open(SeekableReader& file, int pixel_bytes, Allocator& allocator = heap_allocator());
    // Writes exactly `count` decoded pixels (count * pixel_bytes bytes),
    // packed, to `destination`.
    void rle_read(std::uint8_t* destination, std::size_t count);
    // The same pixels, each converted on its way from the read buffer to
    // `destination` (count * to_size bytes), which saves a pass over them:
    // to `to_size` bytes (1 to 4) as convert_pixels would, or when
    // `grey_alpha` (2-byte pixels only) as convert_grey_alpha would. A raw
    // packet's pixels are converted straight out of the buffer, a run's
    // value once and then repeated. Byte for byte what rle_read and then
    // the conversion in place would leave. Nothing for a size outside 1 to
    // 4, or grey with alpha from pixels of another size.
    void rle_read_converted(std::uint8_t* destination, std::size_t count, int to_size, bool grey_alpha = false);
    // Releases the read buffer.
    void rle_close();

    std::size_t buffer_size() const { return buffer_.size(); }
    // True once the file has ended and every packet that it held has been
    // handed out: every later pixel is zero.
    bool rle_at_end() const { return file_ended_ && packet_left_ == 0 && cursor_ >= data_end_; }
    // True once a pixel handed out (or a packet header or run value taken)
    // lay beyond what the file supplied: the stream was cut short.
    bool rle_ran_out() const { return ran_out_ || (file_ended_ && cursor_ > data_end_); }

private:
    void refill();
    std::uint8_t next_byte();
    void start_packet();
    void decode(std::uint8_t* out, std::size_t count, const RleDecoding& how);
    std::uint8_t* copy_raw(std::uint8_t* out, std::size_t pixels);
    std::uint8_t* convert_raw(std::uint8_t* out, std::size_t pixels, PixelConversion convert,
                              std::size_t out_size);

    SeekableReader* file_ = nullptr;
    std::size_t pixel_bytes_ = 0;
    Buffer buffer_;
    std::size_t cursor_ = 0;  // next byte to decode; buffer_size() when used up
    std::size_t data_end_ = 0;  // bytes of the last load that came from the file
    bool file_ended_ = false;   // the last load came up short
    bool ran_out_ = false;      // bytes beyond the data were decoded (before the last load)
    std::size_t packet_left_ = 0;  // 0: the next byte is a packet header
    bool packet_is_run_ = false;
    std::array<std::uint8_t, largest_pixel> run_value_{};
};

}  // namespace seq
