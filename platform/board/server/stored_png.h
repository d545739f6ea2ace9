// The screen as a PNG file whose pixels are stored, not compressed, kept up
// to date row by row.
//
// Stored pixels make a file about the size of the pixels (640 x 480:
// 930 KB), written in the time of a copy whatever the picture holds, where
// the quickest deflate takes several milliseconds on a flat frame and tens
// on a noisy render. Each row is a chunk of its own, checksum included, so
// that a row is rendered once when it changes, while the next rows are
// still arriving, and the file is whole again as soon as the last one is:
// the stream's closing checksum is made from each row's own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/board/server/board_screen.h"

namespace seq {

class StoredPng {
public:
    // Renders the rows of the screen changed since the last update: all of
    // them the first time, and on an 8-bit screen after a change of the
    // colour table. Reads the screen under its lock, row by row.
    void update(const BoardScreen& screen);
    // The whole file as of the last update, its closing checksum taken.
    // Valid until the next update.
    std::span<const std::uint8_t> file();

private:
    void lay_out(const BoardMode& mode);
    std::uint8_t* row_chunk(std::size_t top_row);

    std::vector<std::uint8_t> png_;
    BoardMode mode_{0, 0, 0};
    std::size_t row_bytes_ = 0;     // a row's filter byte and pixels
    std::size_t rows_at_ = 0;       // where the first row's chunk begins
    ScreenCopyVersions rendered_;          // the screen's versions, as rendered
    std::vector<std::uint32_t> row_adlers_;  // each stored row's Adler-32, top row first
};

}  // namespace seq
