#include "platform/dosfs/move_noreplace.h"

#include <fcntl.h>

#include "platform/sys/files.h"

namespace seq::dosfs::detail {

sys::Result<void> move_noreplace(const std::string& from, const std::string& to) {
    const auto renamed = sys::rename_noreplace(from, to);
    // EINVAL: the file system does not know the flag; ENOSYS: an old kernel.
    if (renamed || !(renamed.error().is(EINVAL) || renamed.error().is(ENOSYS))) return renamed;

    if (auto linked = sys::link_at(AT_FDCWD, from, AT_FDCWD, to, 0); !linked) return linked;
    if (auto unlinked = sys::unlink(from); !unlinked) {
        // Take the new name back so that the file keeps exactly one name.
        (void)sys::unlink(to);
        return unlinked;
    }
    return {};
}

}  // namespace seq::dosfs::detail
