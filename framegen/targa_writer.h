// A small Targa encoder for generated frames: true-colour (16, 24, 32 bits),
// grey (8 bits) or colour-mapped (8-bit indexes into a 256-entry map of
// 24-bit entries), uncompressed or run-length encoded, bottom-up or
// top-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

enum class FrameKind { grey8, mapped8, rgb16, rgb24, rgb32 };

struct TargaOptions {
    FrameKind kind = FrameKind::rgb24;
    bool run_length = false;
    bool top_down = false;   // origin in the upper left
    bool footer = true;      // the 2.0 footer with its signature
};

// pixels: width x height, row 0 at the top of the picture.
std::vector<std::uint8_t> encode_targa(const std::vector<Rgb>& pixels, int width, int height,
                                       const TargaOptions& options);

// The colour map used for mapped frames, and the index nearest a colour.
const std::vector<Rgb>& frame_palette();
std::uint8_t palette_index(Rgb c);
