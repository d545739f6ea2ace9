#include "platform/board/server/board_screen.h"

#include <algorithm>
#include <cstring>

namespace seq {

BoardScreen::BoardScreen(const BoardMode& mode)
    : mode_(mode),
      pixels_(static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height) *
              static_cast<std::size_t>(mode.write_pixel_bytes())),
      row_versions_(static_cast<std::size_t>(mode.height), 0) {
    // An 8-bit board starts with a grey ramp, so grey pictures show without
    // a colour table of their own.
    for (std::size_t i = 0; i < 256; ++i)
        colours_[3 * i] = colours_[3 * i + 1] = colours_[3 * i + 2] = static_cast<std::uint8_t>(i);
}

void BoardScreen::put_row(int row, int x, std::span<const std::uint8_t> pixels) {
    if (row < 0 || row >= mode_.height) return;
    const std::int64_t bytes_per_pixel = mode_.write_pixel_bytes();
    const std::int64_t count = static_cast<std::int64_t>(pixels.size()) / bytes_per_pixel;
    const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t last = std::min<std::int64_t>(count, mode_.width - static_cast<std::int64_t>(x));
    if (first >= last) return;
    const std::size_t offset =
        static_cast<std::size_t>((static_cast<std::int64_t>(row) * mode_.width + x + first) * bytes_per_pixel);
    std::lock_guard lock(mutex_);
    std::memcpy(pixels_.data() + offset, pixels.data() + first * bytes_per_pixel,
                static_cast<std::size_t>((last - first) * bytes_per_pixel));
    row_versions_[static_cast<std::size_t>(row)] = version_.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool BoardScreen::colours_are_grey_ramp() const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < colours_.size(); ++i)
        if (colours_[i] != static_cast<std::uint8_t>(i / 3)) return false;
    return true;
}

void BoardScreen::load_colours(int first, std::span<const std::uint8_t> rgb) {
    if (first < 0 || first > 255) return;
    const std::size_t entries = std::min<std::size_t>(rgb.size() / 3, 256 - static_cast<std::size_t>(first));
    std::lock_guard lock(mutex_);
    std::memcpy(colours_.data() + 3 * static_cast<std::size_t>(first), rgb.data(), entries * 3);
    colours_version_ = version_.fetch_add(1, std::memory_order_relaxed) + 1;
}

void BoardScreen::copy_to(ScreenPicture& picture) const {
    picture.mode = mode_;
    std::lock_guard lock(mutex_);
    picture.pixels.assign(pixels_.begin(), pixels_.end());
    picture.colours = colours_;
}

void BoardScreen::copy_changes_to(ScreenPicture& picture, ScreenCopyVersions& copied) const {
    std::lock_guard lock(mutex_);
    if (copied.rows.size() != row_versions_.size() || picture.pixels.size() != pixels_.size()) {
        picture.mode = mode_;
        picture.pixels.assign(pixels_.begin(), pixels_.end());
        picture.colours = colours_;
        copied.rows = row_versions_;
        copied.colours = colours_version_;
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.write_pixel_bytes());
    for (std::size_t row = 0; row < row_versions_.size(); ++row) {
        if (copied.rows[row] == row_versions_[row]) continue;
        std::memcpy(picture.pixels.data() + row * row_bytes, pixels_.data() + row * row_bytes, row_bytes);
        copied.rows[row] = row_versions_[row];
    }
    if (copied.colours != colours_version_) {
        picture.colours = colours_;
        copied.colours = colours_version_;
    }
}

namespace {

std::uint8_t widen5(unsigned c) { return static_cast<std::uint8_t>(c == 0 ? 0 : c * 8 + 7); }

}  // namespace

namespace {

// One row's pixels, the pixel size known to the compiler, so that the loop
// is a plain run of loads and stores.
template <int Size>
void render_pixels(const std::uint8_t* in, std::uint8_t* out, std::size_t width,
                   const std::array<std::uint8_t, colour_table_bytes>& colours) {
    for (std::size_t x = 0; x < width; ++x, in += Size, out += 3) {
        if constexpr (Size == 1) {
            std::memcpy(out, &colours[3 * std::size_t{in[0]}], 3);
        } else if constexpr (Size == 2) {
            const unsigned w = in[0] | unsigned{in[1]} << 8;
            out[0] = widen5((w >> 10) & 31);
            out[1] = widen5((w >> 5) & 31);
            out[2] = widen5(w & 31);
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

}  // namespace

void render_rgb_row(const ScreenPicture& picture, int y, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(picture.mode.width);
    const auto height = static_cast<std::size_t>(picture.mode.height);
    const auto bytes_per_pixel = static_cast<std::size_t>(picture.mode.write_pixel_bytes());
    const std::uint8_t* in = picture.pixels.data() + (height - 1 - static_cast<std::size_t>(y)) * width * bytes_per_pixel;
    switch (bytes_per_pixel) {
    case 1: render_pixels<1>(in, out, width, picture.colours); break;
    case 2: render_pixels<2>(in, out, width, picture.colours); break;
    default: render_pixels<4>(in, out, width, picture.colours); break;
    }
}

void render_rgb(const ScreenPicture& picture, std::vector<std::uint8_t>& rgb) {
    const auto width = static_cast<std::size_t>(picture.mode.width);
    rgb.resize(width * static_cast<std::size_t>(picture.mode.height) * 3);
    for (int y = 0; y < picture.mode.height; ++y)
        render_rgb_row(picture, y, rgb.data() + static_cast<std::size_t>(y) * width * 3);
}

}  // namespace seq
