/*
 * Identifies a directory by device and inode together, since inode numbers repeat across file
 * systems.
 */
#include "platform/dosfs/file_identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/dosfs/host_path.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

std::optional<FileIdentity> directory_identity(std::string_view host_path) {
    const auto st = sys::stat(directory_for_call(host_path));
    // A failed stat, whatever its cause, gives the same empty answer as a non-directory.
    if (!st || !S_ISDIR(st->st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st->st_dev), static_cast<std::uint64_t>(st->st_ino)};
}

}  // namespace seq::dosfs
