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

    // For a copy of the file kept up to date as the rows arrive, which
    // begins empty (start_copy): hands out the rows changed since they were
    // last handed out, as put(offset, bytes) for each run of them in order;
    // with `whole`, also every row the copy has not had yet, and the file's
    // beginning and its end as of the last file(), which makes the copy
    // whole. Stops at the first put that returns false; false then.
    template <typename Put>
    bool hand_out_changes(bool whole, Put&& put);
    void start_copy();

private:
    // A stored deflate block's header: its final bit and type, its length
    // and the length's complement.
    static constexpr std::size_t stored_block_header = 5;

    void lay_out(const BoardMode& mode);
    // A row's chunk: length, type, block header, filter byte and pixels, CRC.
    std::size_t row_chunk_bytes() const { return 12 + stored_block_header + row_bytes_; }
    std::uint8_t* row_chunk(std::size_t top_row);

    std::vector<std::uint8_t> png_;
    BoardMode mode_{0, 0, 0};
    std::size_t row_bytes_ = 0;     // a row's filter byte and pixels
    std::size_t rows_at_ = 0;       // where the first row's chunk begins
    ScreenCopyVersions rendered_;          // the screen's versions, as rendered
    std::vector<std::uint32_t> row_adlers_;  // each stored row's Adler-32, top row first
    std::vector<bool> changed_;            // each row, top row first: rendered since handed out
    std::vector<bool> in_copy_;            // and handed out since the copy began
    std::size_t changed_from_ = 0;         // the changed rows lie in [changed_from_, changed_to_)
    std::size_t changed_to_ = 0;
};

template <typename Put>
bool StoredPng::hand_out_changes(bool whole, Put&& put) {
    const std::span<const std::uint8_t> file(png_);
    const std::size_t chunk = row_chunk_bytes();
    const auto due = [&](std::size_t row) { return changed_[row] || (whole && !in_copy_[row]); };
    if (whole && !put(std::size_t{0}, file.first(rows_at_))) return false;
    const std::size_t from = whole ? 0 : changed_from_;
    const std::size_t to = whole ? changed_.size() : changed_to_;
    changed_from_ = changed_to_ = 0;
    for (std::size_t row = from; row < to;) {
        if (!due(row)) {
            ++row;
            continue;
        }
        std::size_t end = row;
        for (; end < to && due(end); ++end) {
            changed_[end] = false;
            in_copy_[end] = true;
        }
        if (!put(rows_at_ + row * chunk, file.subspan(rows_at_ + row * chunk, (end - row) * chunk))) return false;
        row = end;
    }
    const std::size_t rows_end = rows_at_ + changed_.size() * chunk;
    return !whole || put(rows_end, file.subspan(rows_end));
}

}  // namespace seq
