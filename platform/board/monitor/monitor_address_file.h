// Where the monitor's address, token included, goes when standard error is
// no terminal: a log file may have been opened by another user before the
// board started (`2> board.log` in a shared folder), and changing its mode
// then takes nothing back from them. So the address is written into a file
// that targplus makes itself, new (never one that was there), readable by
// this user alone, in a folder that only this user can enter:
//
//   the socket's own folder, when it is such a folder;
//   else $XDG_RUNTIME_DIR, when it is one;
//   else /tmp/TARGPLUS-<uid> (made 0700 when missing).
//
// Its name is targplus-monitor-<port>: the port is the board's alone while
// it runs, so a file of that name is a stale one of an earlier board and is
// replaced. The log names the file; the board removes it when it stops.
#pragma once

#include <optional>
#include <string>

namespace seq {

struct MonitorAddressFile {
    std::string path;   // the file written, when it was
    std::string error;  // why it could not be, otherwise
};

// Writes `address` and a newline into the file for the monitor on `port` of
// the board whose socket is `socket_path`.
MonitorAddressFile write_monitor_address(const std::string& socket_path, int port, const std::string& address);

// The folder the file goes to, or the reason there is none.
struct PrivateFolder {
    std::string path;
    std::string error;
};
PrivateFolder monitor_address_folder(const std::string& socket_path);

}  // namespace seq
