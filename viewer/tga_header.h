// The Targa file header, image ID and 2.0 footer, as the viewer reads them.
//
// The 18-byte header, all multi-byte fields little-endian:
//
//   offset  size  field            meaning
//   0       1     id_length        image ID bytes that follow the header
//   1       1     cmap_type        0 no colour map, 1 colour map present
//   2       1     image_type       1 mapped, 2 true-colour, 3 grey; 9, 10, 11 the same RLE
//   3       2     cmap_first       index of the first colour map entry stored
//   5       2     cmap_length      number of colour map entries stored
//   7       1     cmap_entry_bits  bits per colour map entry (15, 16, 24, 32)
//   8       2     x_origin         column of the lower-left corner (signed)
//   10      2     y_origin         row of the lower-left corner (signed)
//   12      2     width            pixels per line
//   14      2     height           number of lines (signed)
//   16      1     pixel_bits       bits per pixel (8, 15, 16, 24, 32)
//   17      1     descriptor       bits 5 and 4: origin corner (origin_top, origin_right)
//   18      id_length              image ID
//
// The 2.0 footer, the last 26 bytes of the file:
//
//   size - 26   4   extension area offset
//   size - 22   4   developer directory offset
//   size - 18   18  "TRUEVISION-XFILE." and a zero byte
//
// NOTE: a file that is too short for a field leaves that field 0; the header
// is judged on what was read. A missing or foreign footer is no error: the
// footer fields are simply 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "viewer/image_file.h"

namespace seq {

inline constexpr std::size_t tga_header_size = 18;
inline constexpr std::size_t tga_footer_size = 26;
inline constexpr std::string_view tga_signature = "TRUEVISION-XFILE.";

// Descriptor bits 5 and 4.
inline constexpr std::uint8_t origin_top = 0x20;
inline constexpr std::uint8_t origin_right = 0x10;

// Value-initialise (TgaHeader header{}) before reading: every field that
// the file does not supply stays 0.
struct TgaHeader {
    std::uint8_t id_length = 0;
    std::uint8_t cmap_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t cmap_first = 0;
    std::uint16_t cmap_length = 0;
    std::uint8_t cmap_entry_bits = 0;
    std::int16_t x_origin = 0;
    std::int16_t y_origin = 0;
    std::uint16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t pixel_bits = 0;
    std::uint8_t descriptor = 0;
    // Zero-filled beyond id_length, so always terminated.
    std::array<char, 256> image_id{};
    std::uint32_t extension_offset = 0;
    std::uint32_t developer_offset = 0;
    std::array<char, 18> signature{};
};

// Image types 1 and 9 (the second run-length encoded): the pixels are
// colour map indexes.
inline constexpr bool is_colour_mapped(const TgaHeader& header) {
    return header.image_type == 1 || header.image_type == 9;
}

// Opens the file for reading, fills `header` (header fields, image ID,
// footer) and leaves the file at offset 18 + id_length, where the colour map
// or the image data begins. Nothing when the name leads to no file that can
// be opened.
std::optional<ImageFile> tga_open_header(std::string_view file_name, TgaHeader& header);

// The same on an image already open (a file, or bytes in memory), from its
// start. How many of the 18 + id_length bytes of header and image ID the
// file supplied: fewer when it ends (or its read fails) within them.
std::size_t tga_read_header(SeekableReader& file, TgaHeader& header);

// 0 when the viewer can show the image described, -1 when not: a colour map
// type other than 0 or 1, an image type other than 1, 2, 3, 9, 10, 11, or a
// colour-mapped type without a colour map.
int tga_check_header(const TgaHeader& header);

}  // namespace seq
