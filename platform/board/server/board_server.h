// The board's service loop: one client at a time, the others waiting their
// turn, until a stop signal.
//
// A client is served until it closes. Clients that connect meanwhile are
// taken at once into a queue (up to 256) and told `wait` (board_wire.h)
// then and every second until their turn, so that a waiting client can
// tell a busy board from a stopped one. A client beyond the queue is taken
// too, told `refused` and let go: while the board runs, no connect waits.
//
// Deadlines (BoardDeadlines) drop a client, with one log line, so that no
// client holds the board for long without drawing:
//   - idle: it sends nothing for that long while the board waits on it;
//   - message: it does not send a whole message within that time from the
//     message's first byte, or does not take a reply within that time;
//   - session: it draws no row for that long since its session began (or
//     since its last row).
// A malformed message (board_wire.h), or an end in the middle of one, also
// drops it. The screen stays as the client left it.
//
// Frame rate: with a limit (BoardActivity::fps_limit, --fps, set_fps), the
// answer to command 5, which begins a drawing session, is held until the
// session's frame time has come: frames 1 / fps apart, counted from the
// previous frame's time, or at once when that has passed. The client is
// told `wait` every second while held, and the hold counts against none of
// its deadlines. Without a limit nothing waits.
//
// Snapshot (--snapshot): written when a client hands the state block back
// (command 0 sent, the viewer's last call before it closes), before the
// board answers that call, so the picture is in place by the time the
// viewer has ended; for a client that ends without that call, right after
// it has gone. Its rows are rendered while the client draws.
//
// Shown pictures (the monitor's, shown_pictures.h): taken at the same two
// moments, between sessions, whenever the screen has changed since the
// last one.
#pragma once

#include <string>

#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"
#include "platform/board/server/shown_pictures.h"
#include "platform/board/server/snapshot_writer.h"

namespace seq {

struct BoardDeadlines {
    int idle_ms = 10'000;
    int message_ms = 5'000;
    int session_ms = 30'000;
};

struct BoardService {
    int listen_fd = -1;
    int stop_fd = -1;
    BoardDeadlines deadlines;
    BoardScreen* screen = nullptr;
    BoardActivity* activity = nullptr;
    SnapshotWriter* snapshot = nullptr;  // null without --snapshot
    ShownPictures* shown = nullptr;      // null without the monitor
};

// Returns when a stop signal arrives.
void serve_board(const BoardService& service);

// Seconds as the log shows them: 10000 ms is "10 s", 300 ms "0.3 s".
std::string seconds_text(int milliseconds);

}  // namespace seq
