/*
 * Runs one libspng encoder per call, from header through pixels to a finished file in memory, and
 * copies that into the caller's vector.
 */
#include "platform/board/server/png_image.h"

#include <spng.h>
#include <stdlib.h>

#include <memory>

namespace seq {

namespace {

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

bool encode_png_rgb(int width, int height, std::span<const std::uint8_t> rgb, bool fast,
                    std::vector<std::uint8_t>& png) {
    // Cleared first, so a failed call leaves png empty rather than holding an older picture.
    png.clear();
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return false;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (fast) {
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return false;
    // The pixels are taken in the header's own format, so rgb must hold width * height * 3 bytes:
    // 921600 for 640 by 480.
    if (spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return false;
    std::size_t length = 0;
    int error = 0;
    // The buffer passes to this function, and freeing the context does not free it, so both paths
    // below do.
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (buffer == nullptr || error != 0) {
        free(buffer);
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    png.assign(bytes, bytes + length);
    free(buffer);
    return true;
}

}  // namespace seq
