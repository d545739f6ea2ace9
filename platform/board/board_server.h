// The board's service loop: one client at a time, the others waiting in the
// socket's queue, until a stop signal.
//
// A client is served until it closes. It is dropped, with one log line, when
// it sends a malformed message (board_wire.h), ends in the middle of one,
// sends nothing for `idle_timeout_ms` or does not take its replies within
// that time. The screen stays as the client left it.
#pragma once

#include "platform/board/board_activity.h"
#include "platform/board/board_screen.h"
#include "platform/board/snapshot_writer.h"

namespace seq {

struct BoardService {
    int listen_fd = -1;
    int stop_fd = -1;
    int idle_timeout_ms = 10'000;
    BoardScreen* screen = nullptr;
    BoardActivity* activity = nullptr;
    SnapshotWriter* snapshot = nullptr;  // null without --snapshot
};

// Returns when a stop signal arrives.
void serve_board(const BoardService& service);

}  // namespace seq
