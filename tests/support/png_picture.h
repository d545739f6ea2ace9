// Pictures as a person sees them: RGB rows from the top, decoded from a PNG
// file (the board's snapshot) or built by a test as the screen it expects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace seq::test {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Three bytes a pixel (red, green, blue), row 0 at the top.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // The pixel at column x of row `top_row`, counted from the top.
    Rgb at(int x, int top_row) const {
        const std::uint8_t* p = &rgb[static_cast<std::size_t>((top_row * width + x) * 3)];
        return {p[0], p[1], p[2]};
    }
    // The pixel on board row `row`, which the board counts from the bottom.
    Rgb board(int x, int row) const { return at(x, height - 1 - row); }
};

// Decodes a PNG of any colour type into 8-bit RGB; nothing when the file is
// missing or no PNG (quietly: a test may poll for a file still to come).
std::optional<RgbPicture> read_png(const std::filesystem::path& path);
// The same for a PNG in memory.
std::optional<RgbPicture> decode_png(std::span<const std::byte> bytes);

// The size and the top-left corner's pixels in hex, for a failure message.
std::string describe(const RgbPicture& picture);

}  // namespace seq::test
