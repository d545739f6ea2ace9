// PNG pictures of the screen, through libspng.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace seq {

// Encodes 8-bit RGB, top row first. `fast` trades size for speed, for the
// live monitor. False when the encoder refuses.
bool encode_png_rgb(int width, int height, std::span<const std::uint8_t> rgb, bool fast,
                    std::vector<std::uint8_t>& png);

}  // namespace seq
