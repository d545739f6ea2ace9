// The monitor's page, its style and script inline (so that no further
// address needs the token). They are kept as files of their own,
// page/monitor.html, page/monitor.css and page/monitor.js, and carried by
// the program (page_files.h).
//
// The first paint already shows the screen: the picture is an <img> of
// /screen.png. Later pictures and the status come pushed over /events, as
// binary records where the browser can read a response as a stream, as
// Server-Sent Events elsewhere. The token goes only to /events, /status and
// /screen.png. The picture is fitted to the window; a click shows it 1:1
// and back. Pointing at it reads the pixel: board row and column (row 0 at
// the bottom), its colour and the board's own value (asked of /status).
//
// Element ids for scripts and tests: mode, name, frames, fps, fps-limit,
// client, pointer, screen (the <img>), view (its box). body's data-screens
// counts the pushed pictures shown, data-view is "fit" or "actual".
//
// The flipbook (its button flipbook-open, its dialog flipbook) plays back
// the pictures the board keeps (/flipbook, /flipbook/picture): flipbook-
// picture, -back, -play, -forward, -speed, -position, -update, -close and
// -caption (the file's name, the board's frame count, the place in the
// book). The dialog's data-at is the index shown (-1: none), data-serial
// that picture's serial, data-playing "yes" or "no", data-loaded how many
// pictures of the book the page holds.
#pragma once

#include <string>

#include "platform/board/server/board_screen.h"

namespace seq {

// The page for a monitor with this token, its script allowed by `nonce`.
std::string monitor_page(const std::string& token, const std::string& nonce, const BoardMode& mode);

}  // namespace seq
