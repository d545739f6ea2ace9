/*
 * Computes a picture from its size, the frame number and the cycle length alone, so equal
 * arguments give equal pixels. The layers go on in a fixed order, each covering the ones before:
 * gradient, bar, ball, then the digits in a second pass. Positions and sizes scale with the
 * picture.
 */
#include "framegen/frame_painter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// 5 x 7 digits, one row a byte, bit 4 the leftmost column.
constexpr unsigned char kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// The clamp must come before the cast, since converting a double outside the byte's range is
// undefined. Fractions are cut off, not rounded.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

std::vector<Rgb> paint_frame(int width, int height, int frame, int frame_count) {
    std::vector<Rgb> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Position in the cycle, from 0 up to but not including 1: frame 50 of 100 gives 0.5, and
    // frame 100 starts again at 0.
    const double phase = frame_count > 0 ? static_cast<double>(frame % frame_count) / frame_count : 0.0;
    const double pi = 3.14159265358979323846;

    const double ball_x = width * (0.15 + 0.7 * phase);
    // Row 0 is the top, so the minus sign sends the ball up in the first half of the cycle and
    // down in the second.
    const double ball_y = height * (0.5 - 0.3 * std::sin(phase * 2 * pi));
    const double radius = std::max(2.0, std::min(width, height) * 0.12);
    const int bar_x = static_cast<int>(width * phase);
    const int bar_w = std::max(1, width / 40);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
            // The divisor is at least 1, so a picture one pixel wide or high does not divide by
            // zero.
            p = {clamp8(40.0 + 120.0 * x / std::max(1, width - 1)), clamp8(30.0 + 60.0 * y / std::max(1, height - 1)),
                 clamp8(110.0 - 60.0 * y / std::max(1, height - 1))};
            if (x >= bar_x && x < bar_x + bar_w) p = {255, 255, 255};
            const double dx = x - ball_x, dy = y - ball_y;
            if (dx * dx + dy * dy <= radius * radius) p = {255, 200, 0};
        }

    const std::string digits = std::to_string(frame);
    // At height 480 the scale is 10, which makes a digit 50 by 70 pixels.
    const int scale = std::max(1, height / 48);
    const int left = std::max(1, width / 32);
    const int top = std::max(1, height / 32);
    for (std::size_t d = 0; d < digits.size(); ++d) {
        // The frame number must not be negative: a minus sign would index outside the table.
        const auto& glyph = kDigits[digits[d] - '0'];
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                if (!(glyph[gy] & (0x10 >> gx))) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        // Each digit takes six columns, five for the glyph and one for the gap.
                        const int x = left + static_cast<int>(d) * 6 * scale + gx * scale + sx;
                        const int y = top + gy * scale + sy;
                        // Digits that do not fit a small picture are cut off at the right and
                        // bottom edges.
                        if (x < width && y < height) pixels[static_cast<std::size_t>(y * width + x)] = {255, 255, 255};
                    }
            }
    }
    return pixels;
}
