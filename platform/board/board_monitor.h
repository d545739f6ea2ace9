// The live web monitor (--http): a read-only page showing the screen as a
// client draws, the board's mode, the frame counter and the frame rate.
//
//   GET /            the page (monitor_page.h)
//   GET /monitor.js  its script
//   GET /events      Server-Sent Events: "status" and "screen" (monitor_page.h)
//   GET /status      the status alone, as JSON:
//                    {"width":512,"height":482,"bits":16,"pixel_size":2,
//                     "frames":3,"fps":1.5,"connected":false}
//
// Requests whose Host header is not a loopback name or address get 403.
// Pictures are made by a thread of the monitor's own, at most 30 a second
// and only while a page listens; the client's thread never waits for them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/board/board_activity.h"
#include "platform/board/board_screen.h"

namespace seq {

class BoardMonitor {
public:
    BoardMonitor(const BoardScreen& screen, const BoardActivity& activity);
    ~BoardMonitor();  // stops
    BoardMonitor(const BoardMonitor&) = delete;
    BoardMonitor& operator=(const BoardMonitor&) = delete;

    // Listens on host:port (port 0: any free one) and starts serving. The
    // error text when the address cannot be had.
    std::optional<std::string> start(const std::string& host, int port);
    int port() const;
    // False when told to listen on an address other machines can reach.
    bool loopback_only() const;
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The status JSON of /status and of the "status" events.
std::string board_status_json(const BoardMode& mode, const BoardActivity& activity);

}  // namespace seq
