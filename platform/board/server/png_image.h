// PNG pictures of the screen, through libspng.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/result.h"

namespace seq {

// Encodes 8-bit RGB, top row first. `fast` trades size for speed, for the
// live monitor. False when the encoder refuses.
bool encode_png_rgb(int width, int height, std::span<const std::uint8_t> rgb, bool fast,
                    std::vector<std::uint8_t>& png);

// Writes `bytes` to a temporary file beside `path` and renames it into
// place, so a reader sees the old file or the new one, never half of one.
// The error text when that fails.
Result<void, std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::uint8_t> bytes);

}  // namespace seq
