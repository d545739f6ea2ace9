/*
 * Turns frame files into RGB pictures, paints them onto one board-sized picture and reports where
 * two pictures differ. The frames that read_plain_targa returns go to board_after in drawing
 * order, because a later frame overwrites the pixels it shares with an earlier one. Pictures hold
 * three bytes a pixel with the top row first, while frame positions count rows from the bottom, so
 * both the reader and the painter flip rows. No state is kept between calls.
 */
#include "tests/e2e/playseq/board_pictures.h"

#include <cstdio>

#include "tests/support/test_files.h"

namespace seq::test {

namespace {

// Low byte first: 0x2C then 0x01 gives 0x2C | 0x100 = 300. The casts keep bytes above 0x7F from
// being sign-extended, and the caller must make sure that at + 1 is inside the string.
unsigned u16_at(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

// The 18-byte header: id length at 0, colour map type at 1, image type at 2
// (2 = uncompressed true colour), origin at 8 and 10, size at 12 and 14,
// bits per pixel at 16, descriptor at 17 (bit 5: rows stored top first).
std::optional<TargaFrame> read_plain_targa(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    // The size test has to come first, since the other tests index into the header.
    if (bytes.size() < 18 || bytes[1] != 0 || bytes[2] != 2 || bytes[16] != 24) return std::nullopt;
    TargaFrame frame;
    frame.x_origin = static_cast<int>(u16_at(bytes, 8));
    frame.y_origin = static_cast<int>(u16_at(bytes, 10));
    const int width = static_cast<int>(u16_at(bytes, 12));
    const int height = static_cast<int>(u16_at(bytes, 14));
    const bool top_first = (bytes[17] & 0x20) != 0;
    // The image ID, up to 255 bytes long, lies between header and pixels.
    const std::size_t start = 18 + static_cast<unsigned char>(bytes[0]);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    const auto rows = static_cast<std::size_t>(height);
    // A file cut short is refused whole, which keeps the copy loop within bounds; extra bytes
    // after the pixels are ignored.
    if (bytes.size() < start + row_bytes * rows) return std::nullopt;
    frame.picture = {width, height, std::vector<std::uint8_t>(row_bytes * rows)};
    for (int stored = 0; stored < height; ++stored) {
        // In a bottom-first file 30 rows high, stored row 0 becomes picture row 29.
        const int row = top_first ? stored : height - 1 - stored;
        for (int x = 0; x < width; ++x) {
            const char* bgr = &bytes[start + static_cast<std::size_t>(stored) * row_bytes + static_cast<std::size_t>(x) * 3];
            std::uint8_t* rgb = &frame.picture.rgb[static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(x) * 3];
            // The file stores blue, green, red, so the outer two bytes change places.
            rgb[0] = static_cast<std::uint8_t>(bgr[2]);
            rgb[1] = static_cast<std::uint8_t>(bgr[1]);
            rgb[2] = static_cast<std::uint8_t>(bgr[0]);
        }
    }
    return frame;
}

RgbPicture board_after(int width, int height, const std::vector<TargaFrame>& frames_in_order) {
    RgbPicture board{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 3))};
    for (const TargaFrame& frame : frames_in_order) {
        const RgbPicture& p = frame.picture;
        for (int row = 0; row < p.height; ++row) {
            // The frame's bottom row lies on board row y_origin; the board's
            // row 0 is the bottom row of the picture.
            const int board_row = frame.y_origin + (p.height - 1 - row);
            // On a board 48 high, the top row of a 30-row frame at y_origin 5 has board_row 34 and
            // lands in top_row 13.
            const int top_row = height - 1 - board_row;
            if (board_row < 0 || board_row >= height) continue;
            for (int x = 0; x < p.width; ++x) {
                const int column = frame.x_origin + x;
                if (column < 0 || column >= width) continue;
                const std::uint8_t* from = &p.rgb[static_cast<std::size_t>((row * p.width + x) * 3)];
                std::uint8_t* to = &board.rgb[static_cast<std::size_t>((top_row * width + column) * 3)];
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
    }
    return board;
}

std::string picture_differences(const RgbPicture& expected, const RgbPicture& shown) {
    // Equal sizes are required before the loop, because one offset indexes both pictures.
    if (expected.width != shown.width || expected.height != shown.height)
        return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", wanted " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    std::string report;
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const auto at = static_cast<std::size_t>((y * expected.width + x) * 3);
            if (expected.rgb[at] == shown.rgb[at] && expected.rgb[at + 1] == shown.rgb[at + 1] &&
                expected.rgb[at + 2] == shown.rgb[at + 2])
                continue;
            // Counting goes on past the fifth difference, so the last line can give the full
            // total.
            if (++wrong <= 5) {
                char line[96];
                std::snprintf(line, sizeof line, "pixel %d,%d: %d %d %d, wanted %d %d %d\n", x, y, shown.rgb[at],
                              shown.rgb[at + 1], shown.rgb[at + 2], expected.rgb[at], expected.rgb[at + 1],
                              expected.rgb[at + 2]);
                report += line;
            }
        }
    }
    if (wrong > 5) report += std::to_string(wrong) + " pixels differ in all\n";
    return report;
}

}  // namespace seq::test
