/*
 * Erases the files a DOS pattern matches, one by one in the order the search gives them, and stops
 * at the first that fails; those erased before it stay erased.
 */
#include <sys/stat.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

constexpr DosError erase_default = DosError::file_not_found;

DosError erase_one(const std::string& host_path) {
    // stat follows links, so the write bit tested below is the target's, while unlink removes the
    // link itself.
    const auto st = sys::stat(host_path);
    if (!st) return detail::dos_error_from(st.error(), erase_default);
    // DOS's read-only attribute: root could unlink such a file, DOS never.
    if ((st->st_mode & S_IWUSR) == 0) return DosError::path_file_access_error;
    if (const auto erased = sys::unlink(host_path); !erased)
        return detail::dos_error_from(erased.error(), erase_default);
    return DosError::none;
}

}  // namespace

DosError erase_matching(std::string_view pattern) {
    FileSearch search;
    if (failed(search.first(pattern))) return DosError::file_not_found;
    do {
        // The search gathered its names in first(), so unlinking here cannot disturb the walk.
        if (DosError error = erase_one(search.host_path()); failed(error))
            return detail::in_erase_table(error);
    } while (!failed(search.next()));
    return DosError::none;
}

}  // namespace seq::dosfs
