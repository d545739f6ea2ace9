// The monitor's page and its script, served as they stand.
//
// The page listens to /events: "status" events carry the board's mode,
// frame counter and rate as JSON, "screen" events the screen as a base64
// PNG, which the script draws into the canvas. Element ids for scripts and
// tests: mode, frames, fps, client, screen (the canvas); body's
// data-screens counts the pictures drawn.
#pragma once

#include <string_view>

namespace seq {

extern const std::string_view monitor_page_html;
extern const std::string_view monitor_page_script;

}  // namespace seq
