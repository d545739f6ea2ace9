// Where the board device lives: $TARGPLUS when set, else
// $XDG_RUNTIME_DIR/TARGPLUS, else /tmp/TARGPLUS-<uid>/socket.
//
// The last one sits in a shared folder, so its own directory must be ours:
// a real directory (not a link), owned by this user, closed to everyone
// else. Otherwise another user could put a socket of their own there.
#pragma once

#include <string>

namespace seq {

struct BoardSocketPath {
    std::string path;
    // The per-user directory of the default path; empty for the others.
    std::string private_dir;
};

BoardSocketPath board_socket_path();

// True when `dir` is a directory (not a link) owned by this user with no
// access for group or others.
bool private_dir_is_safe(const std::string& dir);

}  // namespace seq
