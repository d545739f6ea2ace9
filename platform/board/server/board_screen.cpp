/*
 * Keeps a board's pixels and colour table and turns them into RGB rows. put_row and load_colours
 * change the data under the mutex and stamp the row or the table with the next value of one shared
 * counter. copy_changes_to compares these stamps with those its caller kept and copies what
 * differs, so a picture and its versions must stay together from call to call. Rendering takes no
 * lock: render_rgb works row by row down to render_rgb_pixels, which picks a loop by pixel size.
 */
#include "platform/board/server/board_screen.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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
    // Clips in pixels of the span. On a 512-pixel row, ten pixels at x = -3 give first 3 and last
    // 10, so 7 land from column 0 on; at x = 510 they give 0 and 2. The 64-bit arithmetic keeps -x
    // from overflowing at the smallest int.
    const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(x));
    const std::int64_t last = std::min<std::int64_t>(count, mode_.width - static_cast<std::int64_t>(x));
    if (first >= last) return;
    const std::size_t offset =
        static_cast<std::size_t>((static_cast<std::int64_t>(row) * mode_.width + x + first) * bytes_per_pixel);
    std::lock_guard lock(mutex_);
    std::memcpy(pixels_.data() + offset, pixels.data() + first * bytes_per_pixel,
                static_cast<std::size_t>((last - first) * bytes_per_pixel));
    // fetch_add returns the old value, hence the + 1. The stamp is set under the same lock as the
    // pixels, so whoever sees the new version and then takes the lock finds the new row.
    row_versions_[static_cast<std::size_t>(row)] = version_.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool BoardScreen::colours_are_grey_ramp() const {
    std::lock_guard lock(mutex_);
    // i / 3 is the entry that byte i belongs to: bytes 3, 4 and 5 must all be 1.
    for (std::size_t i = 0; i < colours_.size(); ++i)
        if (colours_[i] != static_cast<std::uint8_t>(i / 3)) return false;
    return true;
}

void BoardScreen::load_colours(int first, std::span<const std::uint8_t> rgb) {
    if (first < 0 || first > 255) return;
    // An incomplete last triplet is dropped: 8 bytes from entry 255 on give min(2, 1) = 1 entry.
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
    // Sizes that differ mean there is no earlier copy to build on. The colours must be copied here
    // too: a fresh `copied` has colour version 0, the same as a table that was never loaded, so
    // the comparison below would miss the grey ramp.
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

// 31 gives 255 and 1 gives 15; 0 is a case of its own so that black does not become 7.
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
            // Low byte first: the bytes 00 7c make 0x7c00, which is red 31, green 0, blue 0.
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

#if defined(__x86_64__) && defined(__GNUC__)
// 4-byte pixels four at a time, one byte shuffle each: 3.5 times as fast
// as the plain loop on a 640-pixel row (the snapshot renders every row of
// every picture). Each store writes 16 bytes for 12, so the last pixels
// go the plain way, and no store reaches past the row.
__attribute__((target("ssse3"))) void render_pixels_4_ssse3(
    const std::uint8_t* in, std::uint8_t* out, std::size_t width,
    const std::array<std::uint8_t, colour_table_bytes>& colours) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t x = 0;
    // A store covers 16 bytes from 3 * x, so 6 pixels (18 bytes) must be left; 5 would be 15
    // bytes. At width 640 the last round starts at 632 and 4 pixels remain for the plain loop.
    for (; x + 6 <= width; x += 4, in += 16, out += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
    render_pixels<4>(in, out, width - x, colours);
}

const bool have_ssse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

}  // namespace

void render_rgb_pixels(const BoardMode& mode, const std::uint8_t* in,
                       const std::array<std::uint8_t, colour_table_bytes>& colours, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(mode.width);
    switch (mode.write_pixel_bytes()) {
    case 1: render_pixels<1>(in, out, width, colours); break;
    case 2: render_pixels<2>(in, out, width, colours); break;
    default:
#if defined(__x86_64__) && defined(__GNUC__)
        // The shuffle loop is compiled for SSSE3 whatever the rest of the build targets, so it may
        // run only after this check.
        if (have_ssse3) {
            render_pixels_4_ssse3(in, out, width, colours);
            break;
        }
#endif
        render_pixels<4>(in, out, width, colours);
        break;
    }
}

void render_rgb_row(const ScreenPicture& picture, int y, std::uint8_t* out) {
    const auto width = static_cast<std::size_t>(picture.mode.width);
    const auto height = static_cast<std::size_t>(picture.mode.height);
    const auto bytes_per_pixel = static_cast<std::size_t>(picture.mode.write_pixel_bytes());
    // Picture lines count from the top, stored rows from the bottom: with height 482, y = 0 reads
    // row 481. `y` is not checked and must lie in 0 to height - 1.
    render_rgb_pixels(picture.mode,
                      picture.pixels.data() + (height - 1 - static_cast<std::size_t>(y)) * width * bytes_per_pixel,
                      picture.colours, out);
}

void render_rgb(const ScreenPicture& picture, std::vector<std::uint8_t>& rgb) {
    const auto width = static_cast<std::size_t>(picture.mode.width);
    rgb.resize(width * static_cast<std::size_t>(picture.mode.height) * 3);
    for (int y = 0; y < picture.mode.height; ++y)
        render_rgb_row(picture, y, rgb.data() + static_cast<std::size_t>(y) * width * 3);
}

}  // namespace seq
