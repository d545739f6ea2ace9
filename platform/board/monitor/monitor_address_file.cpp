/*
 * Finds a private folder, then creates the address file in it. The folder is checked once by path
 * and again through its open descriptor, and the file is created relative to that descriptor, so
 * the folder checked is the one written to. Failures come back as text in `error` with `path` left
 * empty.
 */
#include "platform/board/monitor/monitor_address_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/board/link/board_socket_path.h"
#include "platform/board/server/server_socket.h"
#include "platform/sys/files.h"
#include "platform/sys/processes.h"

namespace seq {

namespace {

// "/run/x/b.sock" gives "/run/x", "/b.sock" gives "/", and a bare "b.sock" gives ".".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder again, as opened: still a directory of this user's alone (it
// cannot have been swapped for another between the look and the open).
bool still_private(int dir) {
    const auto st = sys::fstat(dir);
    // The mask 077 covers group and others: 0700 passes, 0750 leaves 050 and fails.
    return st && S_ISDIR(st->st_mode) && st->st_uid == sys::user_id() && (st->st_mode & 077) == 0;
}

}  // namespace

PrivateFolder monitor_address_folder(const std::string& socket_path) {
    // Unsuitable candidates are passed over silently; only the last folder is prepared here, so
    // only its failure yields an error.
    if (const std::string own = folder_of(socket_path); private_dir_is_safe(own)) return {own, {}};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0' &&
                                                              private_dir_is_safe(runtime))
        return {runtime, {}};
    const std::string fallback = "/tmp/TARGPLUS-" + std::to_string(sys::user_id());
    if (const auto prepared = prepare_private_dir(fallback); !prepared) return {{}, prepared.error()};
    return {fallback, {}};
}

MonitorAddressFile write_monitor_address(const std::string& socket_path, int port, const std::string& address) {
    const PrivateFolder folder = monitor_address_folder(socket_path);
    if (folder.path.empty()) return {{}, folder.error};
    auto dir = sys::open(folder.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!dir) return {{}, "cannot open " + folder.path + ": " + dir.error().text()};
    if (!still_private(dir->get())) return {{}, folder.path + " is no longer a folder of this user's alone"};
    const std::string name = "targplus-monitor-" + std::to_string(port);
    const std::string path = (folder.path == "/" ? "" : folder.path) + "/" + name;
    // Must come before the open below, since O_EXCL fails on an existing name. ENOENT just means
    // there was nothing stale.
    if (auto removed = sys::unlink(path); !removed && !removed.error().is(ENOENT))
        return {{}, "cannot remove the stale " + path + ": " + removed.error().text()};
    auto file = sys::open_at(dir->get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!file) return {{}, "cannot create " + path + ": " + file.error().text()};
    auto written = sys::write_all(file->get(), address + "\n");
    // Closed explicitly because close can still report a failed write.
    if (written) written = file->close();
    if (!written) {
        (void)sys::unlink(path);
        return {{}, "cannot write " + path + ": " + written.error().text()};
    }
    return {path, {}};
}

}  // namespace seq
