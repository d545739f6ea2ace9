/*
 * Loads a PNG into packed 8-bit RGB rows with libspng, and prints the corner of such a picture as
 * hex. Reading from a path only gathers the bytes and passes them to the in-memory decoder, so
 * both ways in report failure alike, with an empty optional and no test failure raised.
 */
#include "tests/support/png_picture.h"

#include <spng.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace seq::test {

std::optional<RgbPicture> read_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode_png(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::optional<RgbPicture> decode_png(std::span<const std::byte> bytes) {
    if (bytes.empty()) return std::nullopt;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    // The context keeps a pointer to `bytes` instead of a copy, so the span must stay valid until
    // the decode below is done.
    if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
    spng_ihdr header{};
    std::size_t size = 0;
    // The size is for the RGB8 output, three bytes a pixel: 2 x 2 pixels need 12 bytes.
    if (spng_get_ihdr(ctx.get(), &header) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0)
        return std::nullopt;
    RgbPicture picture{static_cast<int>(header.width), static_cast<int>(header.height),
                       std::vector<std::uint8_t>(size)};
    if (spng_decode_image(ctx.get(), picture.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return std::nullopt;
    return picture;
}

std::string describe(const RgbPicture& picture) {
    std::ostringstream out;
    out << picture.width << " x " << picture.height << ", top row first:\n";
    for (int y = 0; y < picture.height && y < 16; ++y) {
        for (int x = 0; x < picture.width && x < 16; ++x) {
            const Rgb c = picture.at(x, y);
            char cell[16];
            std::snprintf(cell, sizeof cell, "%02x%02x%02x ", c.r, c.g, c.b);
            out << cell;
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace seq::test
