// The name of the file a board client shows, for the monitor. The viewer
// tells the board nothing of names (its bytes are the driver's protocol),
// so the board reads it from the client's command line.
#pragma once

#include <string>
#include <vector>

namespace seq {

// For the viewer (`picload FILE ...`, by any path): FILE, with ".tga"
// added when it holds no dot, as the viewer opens it. "" for any other
// program, and for the viewer without a file.
std::string shown_file_name(const std::vector<std::string>& args);

}  // namespace seq
