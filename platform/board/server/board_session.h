// One client's connection to the board: the driver's answer to each
// well-formed message (see board_wire.h), without any I/O.
//
// Commands, sent with a control block (word 0 the code):
//
//   0  send: takes the state block back (board_state_block.h); fails unless
//      it is the board's own.  receive: fills the buffer with the state block.
//   3  sets the rectangle that the following writes fill: columns x0 (word 2)
//      to x1 (word 4), rows y0 (word 6) towards y1 (word 8), row 0 at the
//      bottom. Each write fills the next row from x0 rightwards; bytes past
//      the rectangle's width, writes past its last row and pixels off the
//      screen are dropped.
//   5  begins a drawing session: forgets the rectangle. (The service loop
//      may hold its answer until the frame's time has come, see
//      board_server.h.)
//   9  loads colour table entries from entry (word 22): the control data are
//      red, green, blue triplets, word 26 their byte count (never more than
//      the bytes that came with the block). The table outlives the session.
//
// Any other code, and a receive of anything but command 0, fails. Before a
// command 3, writes are dropped.
//
// The first row a connection draws (a write into a rectangle) makes it a
// frame: the activity counts it and takes the name the client told
// (file_name, the board's own message: the file as the viewer opened it)
// as the file last shown, "" when it told none. A connection that draws
// nothing is no frame.
//
// set_fps (the board's own message, not the driver's) sets the rate the
// board holds its clients to: 0 for none, else 0.1 to 1000 frames a second.
//
// Device information: a character device that takes control data (0x4080),
// bit 5 (raw) as last set. Setting it with a high byte other than 0 fails,
// as it did on DOS.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/board/link/board_wire.h"
#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"

namespace seq {

class BoardSession {
public:
    BoardSession(BoardScreen& screen, BoardActivity& activity) : screen_(screen), activity_(activity) {}

    // Carries out one message whose header and payload length are valid;
    // `reply` gets the whole reply frame, or stays empty for a write.
    void handle(wire::MessageType type, std::span<const std::uint8_t> payload,
                std::vector<std::uint8_t>& reply);

    // Rows drawn so far: writes that went into a rectangle.
    std::uint64_t rows_drawn() const { return rows_drawn_; }

private:
    bool send_command(std::span<const std::uint8_t> block, std::span<const std::uint8_t> data);
    void write_row(std::span<const std::uint8_t> bytes);

    struct Rectangle {
        int x0 = 0;
        int columns = 0;
        int next_row = 0;
        int step = 1;
        int rows_left = 0;
    };

    BoardScreen& screen_;
    BoardActivity& activity_;
    std::string client_name_;  // as the client told it
    std::uint64_t rows_drawn_ = 0;
    std::uint16_t device_info_ = 0x4080;
    Rectangle rect_;
};

}  // namespace seq
