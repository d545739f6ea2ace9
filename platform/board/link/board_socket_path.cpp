/*
 * Chooses the board's socket path from the environment, with a per-user directory as the fallback,
 * and checks such a directory's owner and permissions.
 */
#include "platform/board/link/board_socket_path.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/sys/files.h"
#include "platform/sys/processes.h"

namespace seq {

namespace {

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

BoardSocketPath board_socket_path() {
    if (const char* path = non_empty_env("TARGPLUS")) return {path, {}};
    if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR"))
        return {std::string(runtime) + "/TARGPLUS", {}};
    std::string dir = "/tmp/TARGPLUS-" + std::to_string(sys::user_id());
    return {dir + "/socket", dir};
}

bool private_dir_is_safe(const std::string& dir) {
    // lstat does not follow a symbolic link, so a link in the directory's place fails the S_ISDIR
    // test. Mode 0700 passes; 0750 leaves 050 and fails.
    const auto st = sys::lstat(dir);
    return st && S_ISDIR(st->st_mode) && st->st_uid == sys::user_id() && (st->st_mode & 077) == 0;
}

}  // namespace seq
