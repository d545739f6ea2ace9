// Shows one Targa image on the board.
//
// The stages, in order: complete the name (".tga" when it holds no "."),
// read and check the header, prepare the colour table, get the strip
// buffer, send the strips, release. Everything acquired is released on
// every way out, in the order run-length reader, colour table, strip
// buffer, file.
//
// Images go through one strip buffer of at most 32,767 bytes (halved while
// memory is short, down to one line; a run-length image's line may be
// longer, and then has a buffer of its own size). Run-length lines are
// decoded one at a time into the strip. Pixels are converted to the board's
// pixel size in that same buffer, which is sized for the larger of the
// file's and the board's pixel size. The image's lower-left corner goes to (x, y) when a
// position is given, else to the origin stored in the file; lines are cut
// at the board's right edge. Lines stored right to left (the right-hand
// origins) are turned round, and 16-bit grey is grey plus alpha. An 8-bit
// board shows bytes through its colour table, which keeps what the last
// mapped image loaded: grey bytes go after the grey ramp.
//
// A file that ends before its picture does (or whose read fails) is drawn
// as far as it goes, with zero pixels for the rest, and then counts as an
// error: picture_incomplete, with a cause that says what was missing.
// Uncompressed lines are judged by the file's size, all of them; a
// run-length stream only as far as it is decoded, which is up to the last
// line that lands on the board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/allocator.h"
#include "viewer/board_protocol.h"
#include "viewer/image_file.h"

namespace seq {

// Results of load_picture.
inline constexpr int picture_shown = 0;
inline constexpr int picture_shown_with_colours = 1;  // after loading the board's colour table
inline constexpr int picture_not_opened = -1;         // no such file, or not readable
inline constexpr int picture_rejected = -2;           // a header the viewer cannot show
inline constexpr int picture_out_of_memory = -3;      // buffers cannot be had, or a line too long
// The file ends (or its read fails) before the picture does: what it held
// was drawn, with zero pixels for the rest. (A header cut short that is
// refused gives -2 or -3, its cause saying that the file ends early.)
inline constexpr int picture_incomplete = -4;

// A picture's result, and for a negative one what was wrong, in a few
// words for the user ("no such file", "ends early: lines 5 to 8 of 8 are
// missing").
struct PictureOutcome {
    int result = picture_shown;
    std::string cause;
};

PictureOutcome show_picture(Board& board, const BoardInfo& info, std::string_view file_name,
                            bool use_position, std::int16_t x, std::int16_t y,
                            Allocator& allocator = heap_allocator());
PictureOutcome show_picture(Board& board, const BoardInfo& info, SeekableReader& image,
                            bool use_position, std::int16_t x, std::int16_t y,
                            Allocator& allocator = heap_allocator());

// The same, the result alone.
int load_picture(Board& board, const BoardInfo& info, std::string_view file_name,
                 bool use_position, std::int16_t x, std::int16_t y,
                 Allocator& allocator = heap_allocator());

// The same for an image already open, read from its start: every result
// but -1.
int load_picture(Board& board, const BoardInfo& info, SeekableReader& image,
                 bool use_position, std::int16_t x, std::int16_t y,
                 Allocator& allocator = heap_allocator());

// The name as given, with ".tga" appended when it holds no "." anywhere
// (a dot in a directory part counts too).
std::string complete_file_name(std::string_view name);

}  // namespace seq
