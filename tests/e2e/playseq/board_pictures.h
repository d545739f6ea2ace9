// The screen that a run of frames should leave, built from the frame files
// themselves (each at the position stored in its header) on a black board,
// for comparing with the board's snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"

namespace seq::test {

// An uncompressed 24-bit true-colour Targa file: its stored lower-left
// corner and its pixels. Nothing for any other kind of file, so that the
// oracle never guesses.
struct TargaFrame {
    int x_origin = 0;
    int y_origin = 0;
    RgbPicture picture;
};
std::optional<TargaFrame> read_plain_targa(const std::filesystem::path& path);

// A board of that size, black, after each frame in turn was drawn at its
// stored position (board row 0 at the bottom; what falls outside is dropped,
// as the board drops it). A 32-bit board keeps 24-bit pixels exactly.
RgbPicture board_after(int width, int height, const std::vector<TargaFrame>& frames_in_order);

// Empty when both are the same; otherwise the size or the first few pixels
// that differ.
std::string picture_differences(const RgbPicture& expected, const RgbPicture& shown);

}  // namespace seq::test
