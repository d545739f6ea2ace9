#include "viewer/tga_header.h"

namespace seq {

namespace {

std::uint16_t word_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t dword_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The header is read in one go into a zeroed block: a field that a short
// file cuts off keeps its zero bytes, exactly as field-by-field reads that
// come up short would leave it.
std::size_t read_fields(SeekableReader& file, TgaHeader& header) {
    std::array<std::uint8_t, tga_header_size> raw{};
    const std::size_t got = file.read(raw);
    header.id_length = raw[0];
    header.cmap_type = raw[1];
    header.image_type = raw[2];
    header.cmap_first = word_at(&raw[3]);
    header.cmap_length = word_at(&raw[5]);
    header.cmap_entry_bits = raw[7];
    header.x_origin = static_cast<std::int16_t>(word_at(&raw[8]));
    header.y_origin = static_cast<std::int16_t>(word_at(&raw[10]));
    header.width = word_at(&raw[12]);
    header.height = static_cast<std::int16_t>(word_at(&raw[14]));
    header.pixel_bits = raw[16];
    header.descriptor = raw[17];
    return got;
}

std::size_t read_image_id(SeekableReader& file, TgaHeader& header) {
    header.image_id.fill(0);
    if (header.id_length == 0) return 0;
    auto* into = reinterpret_cast<std::uint8_t*>(header.image_id.data());
    return file.read({into, header.id_length});
}

// The signature is read as a line of at most 17 characters: reading stops
// after a line feed, so a line feed inside it cannot match.
void read_footer(SeekableReader& file, TgaHeader& header) {
    if (file.size() < tga_footer_size || !file.seek(file.size() - tga_footer_size)) return;
    std::array<std::uint8_t, tga_footer_size> raw{};
    file.read(raw);
    std::array<char, 18> signature{};
    for (std::size_t i = 0; i < tga_signature.size(); ++i) {
        signature[i] = static_cast<char>(raw[8 + i]);
        if (raw[8 + i] == '\n') break;
    }
    if (std::string_view(signature.data()) != tga_signature) {
        header.extension_offset = 0;
        header.developer_offset = 0;
        header.signature.fill(0);
        return;
    }
    header.extension_offset = dword_at(&raw[0]);
    header.developer_offset = dword_at(&raw[4]);
    header.signature = signature;
}

}  // namespace

std::size_t tga_read_header(SeekableReader& file, TgaHeader& header) {
    std::size_t got = read_fields(file, header);
    if (got == tga_header_size) got += read_image_id(file, header);
    read_footer(file, header);
    file.seek(tga_header_size + header.id_length);
    return got;
}

std::optional<ImageFile> tga_open_header(std::string_view file_name, TgaHeader& header) {
    std::optional<ImageFile> file = ImageFile::open(file_name);
    if (!file) return std::nullopt;
    tga_read_header(*file, header);
    return file;
}

int tga_check_header(const TgaHeader& header) {
    if (header.cmap_type != 0 && header.cmap_type != 1) return -1;
    switch (header.image_type) {
    case 1: case 2: case 3: case 9: case 10: case 11: break;
    default: return -1;
    }
    if (is_colour_mapped(header) && header.cmap_type != 1) return -1;
    return 0;
}

}  // namespace seq
