// The live web monitor (--http): a read-only page showing the screen as
// clients draw, the board's mode, the file last shown, the frame counter,
// the frame rate and its limit, and the pixel under the pointer.
//
// Every request must carry the monitor's token (?token=..., made at start
// and logged with the address) and a Host header that is a loopback name or
// address; any other gets 403 and nothing else, whatever its method. With
// both, a method other than GET or HEAD gets 405.
//
//   GET /            the page (monitor_page.h)
//   GET /screen.png  the last whole picture (shown_pictures.h), as a PNG
//   GET /events      the page's push stream (event_stream.h): Server-Sent
//                    Events, or binary records when the request accepts
//                    application/octet-stream; at most EventHub::max_listeners
//                    at once, 503 beyond; one whose page takes none of its
//                    bytes for WebLimits::stream_stall is dropped
//   GET /status      the status alone, as JSON:
//                    {"width":512,"height":482,"bits":16,"pixel_size":2,
//                     "frames":3,"fps":1.5,"connected":false,"fps_limit":0,
//                     "name":"ABCD0007.TGA"}
//                    with &x=COLUMN&y=ROW (row 0 at the bottom) also
//                    "pixel":{"x":..,"y":..,"value":"0x7C00"}, the board's
//                    own pixel bytes as one little-endian number
//   GET /flipbook    the pictures the monitor keeps (shown_pictures.h),
//                    oldest first, as JSON:
//                    {"capacity":250,"pictures":[{"serial":7,"frames":7,
//                     "name":"ABCD0007.TGA"},...]}
//   GET /flipbook/picture?serial=N
//                    that picture as a PNG; 404 once it is no longer kept
//
// The monitor shows only whole pictures: what the screen held between two
// drawing sessions, never one half drawn. Pictures for the push stream
// are made by a thread of the monitor's own,
// at most 30 a second and only while a page listens; the client's thread
// never waits for them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/board/monitor/web_server.h"
#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"
#include "platform/board/server/shown_pictures.h"

namespace seq {

class BoardMonitor {
public:
    BoardMonitor(const BoardScreen& screen, const BoardActivity& activity, const ShownPictures& shown);
    ~BoardMonitor();  // stops
    BoardMonitor(const BoardMonitor&) = delete;
    BoardMonitor& operator=(const BoardMonitor&) = delete;

    // Listens on host:port (port 0: any free one) and starts serving; the
    // error text when the address cannot be had.
    Result<void, std::string> start(const std::string& host, int port, const WebLimits& limits = {});
    int port() const;
    // The page's path with the token: "/?token=...".
    std::string page_path() const;
    // False when told to listen on an address other machines can reach.
    bool loopback_only() const;
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The status JSON of /status and of the status events.
std::string board_status_json(const BoardMode& mode, const BoardActivity& activity);

// `text` as a JSON string, quotes included; bytes that are not UTF-8 become
// U+FFFD, so that any file name makes valid JSON.
std::string json_string(std::string_view text);

}  // namespace seq
