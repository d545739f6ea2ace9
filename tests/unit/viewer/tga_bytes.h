// Hand-made Targa files for the viewer's tests: the header written field by
// field, then image ID, colour map, pixel data and an optional 2.0 footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seq::test {

// The defaults describe an uncompressed 24-bit true-colour image of 0 by 0 pixels without a colour
// map, so a test sets only the fields it is about.
struct TgaFields {
    std::uint8_t cmap_type = 0;
    std::uint8_t image_type = 2;
    std::uint16_t cmap_first = 0;
    std::uint16_t cmap_length = 0;
    std::uint8_t cmap_entry_bits = 0;
    std::int16_t x_origin = 0;
    std::int16_t y_origin = 0;
    std::uint16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t pixel_bits = 24;
    std::uint8_t descriptor = 0;
    std::string image_id;  // its length is id_length
};

inline void put8(std::string& out, unsigned v) { out += static_cast<char>(v & 0xFF); }
inline void put16(std::string& out, unsigned v) {
    put8(out, v);
    put8(out, v >> 8);
}
// Low half first and, through put16, low byte first: 0x11223344 goes out as 44 33 22 11.
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Gives 18 bytes plus the image ID. The ID may have at most 255 bytes, since put8 keeps eight bits
// of its length: 256 would be written as 0.
inline std::string tga_header_bytes(const TgaFields& f) {
    std::string out;
    put8(out, static_cast<unsigned>(f.image_id.size()));
    put8(out, f.cmap_type);
    put8(out, f.image_type);
    put16(out, f.cmap_first);
    put16(out, f.cmap_length);
    put8(out, f.cmap_entry_bits);
    // The cast keeps the two's complement bits, so -2 goes out as FE FF.
    put16(out, static_cast<std::uint16_t>(f.x_origin));
    put16(out, static_cast<std::uint16_t>(f.y_origin));
    put16(out, f.width);
    put16(out, static_cast<std::uint16_t>(f.height));
    put8(out, f.pixel_bits);
    put8(out, f.descriptor);
    out += f.image_id;
    return out;
}

inline std::string tga_footer_bytes(std::uint32_t extension, std::uint32_t developer,
                                    std::string signature = "TRUEVISION-XFILE.") {
    std::string out;
    put32(out, extension);
    put32(out, developer);
    // The default text has 17 characters. Resizing adds the closing zero, pads shorter texts and
    // cuts longer ones, so the footer is 4 + 4 + 18 = 26 bytes whatever text is passed.
    signature.resize(18, '\0');
    out += signature;
    return out;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> as_bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace seq::test
