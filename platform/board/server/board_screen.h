// The board's screen: its mode, frame buffer and colour table.
//
// Pixels are kept as the board takes them (1, 2 or 4 bytes, the layouts of
// the viewer's pixel formats), rows from the bottom (row 0) up, so a write
// is one copy. The client's thread draws, and takes the monitor's copies
// and renders the snapshot's rows; anything else that reads the screen
// does so under the same lock, which the drawing holds only for one row at
// a time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace seq {

inline constexpr int max_board_side = 4096;

struct BoardMode {
    int width = 512;
    int height = 482;
    int bits = 16;  // 8, 16, 24 or 32

    // The pixel size the board reports: 1 to 4 bytes.
    int pixel_size() const { return bits / 8; }
    // The bytes of one pixel in a write: a 24-bit board takes 4-byte pixels.
    int write_pixel_bytes() const { return bits == 24 ? 4 : bits / 8; }
};

inline constexpr std::size_t colour_table_bytes = 256 * 3;

// A still of the screen, for rendering away from the drawing thread.
struct ScreenPicture {
    BoardMode mode;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, colour_table_bytes> colours{};
};

// What a copy of the screen holds: the version of each row and of the
// colour table when they were copied. Empty: nothing copied yet.
struct ScreenCopyVersions {
    std::vector<std::uint64_t> rows;
    std::uint64_t colours = 0;
};

class BoardScreen {
public:
    explicit BoardScreen(const BoardMode& mode);

    const BoardMode& mode() const { return mode_; }

    // Puts whole pixels from column x rightwards on `row`; whatever lies
    // outside the screen is dropped.
    void put_row(int row, int x, std::span<const std::uint8_t> pixels);
    // Red, green, blue triplets into the colour table from entry `first`;
    // entries past 255 are dropped.
    void load_colours(int first, std::span<const std::uint8_t> rgb);
    // Whether entry i of the colour table is i, i, i for every i.
    bool colours_are_grey_ramp() const;

    void copy_to(ScreenPicture& picture) const;
    // Brings `picture`, a copy made by this function, up to date: only the
    // rows (and the colour table) changed since `copied` are copied. The
    // rows copied are those whose version in `copied` changes.
    void copy_changes_to(ScreenPicture& picture, ScreenCopyVersions& copied) const;
    // Calls visit(row, pixels, colours) under the lock for each row whose
    // version in `seen` is not its version now: every row when `seen` is
    // empty, and when `by_colours` and the colour table changed since
    // `seen`. `pixels` is the row as the board keeps it. `seen` then holds
    // the versions as visited.
    template <typename Visit>
    void visit_changes(ScreenCopyVersions& seen, bool by_colours, Visit&& visit) const {
        std::lock_guard lock(mutex_);
        bool all = by_colours && seen.colours != colours_version_;
        if (seen.rows.size() != row_versions_.size()) {
            seen.rows = row_versions_;
            all = true;
        }
        const std::size_t row_bytes =
            static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.write_pixel_bytes());
        for (std::size_t row = 0; row < row_versions_.size(); ++row) {
            if (!all && seen.rows[row] == row_versions_[row]) continue;
            visit(static_cast<int>(row), pixels_.data() + row * row_bytes, colours_);
            seen.rows[row] = row_versions_[row];
        }
        seen.colours = colours_version_;
    }
    // Grows with every change of what the screen shows.
    std::uint64_t version() const { return version_.load(std::memory_order_relaxed); }

private:
    BoardMode mode_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, colour_table_bytes> colours_{};
    std::atomic<std::uint64_t> version_{0};
    // The version at the last change of each row and of the colour table.
    std::vector<std::uint64_t> row_versions_;
    std::uint64_t colours_version_ = 0;
};

// The picture as a person sees it: RGB, 3 bytes a pixel, the board's top
// row first. A 16-bit pixel's 5-bit channels are widened to 8 bits (c * 8,
// with the low three bits set when not 0); an 8-bit one goes through the
// colour table; 4-byte pixels are blue, green, red, attribute.
void render_rgb(const ScreenPicture& picture, std::vector<std::uint8_t>& rgb);
// Row y of that (0 the top row): width * 3 bytes at `out`.
void render_rgb_row(const ScreenPicture& picture, int y, std::uint8_t* out);
// One row as the board keeps it (`in`, mode.width pixels) in RGB at `out`.
void render_rgb_pixels(const BoardMode& mode, const std::uint8_t* in,
                       const std::array<std::uint8_t, colour_table_bytes>& colours, std::uint8_t* out);

}  // namespace seq
