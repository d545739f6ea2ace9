#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"

namespace seq::dosfs {

namespace {

constexpr DosError erase_default = DosError::file_not_found;

DosError erase_one(const std::string& host_path) {
    struct stat st;
    if (::stat(host_path.c_str(), &st) != 0) return detail::last_dos_error(erase_default);
    // DOS's read-only attribute: root could unlink such a file, DOS never.
    if ((st.st_mode & S_IWUSR) == 0) return DosError::path_file_access_error;
    if (::unlink(host_path.c_str()) != 0) return detail::last_dos_error(erase_default);
    return DosError::none;
}

}  // namespace

DosError erase_matching(std::string_view pattern) {
    FileSearch search;
    if (failed(search.first(pattern))) return DosError::file_not_found;
    do {
        if (DosError error = erase_one(search.host_path()); failed(error))
            return detail::in_erase_table(error);
    } while (!failed(search.next()));
    return DosError::none;
}

}  // namespace seq::dosfs
