#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

DosError ordinary_file_names(std::string_view folder, std::vector<std::string>& names, DotFiles dot_files) {
    names.clear();
    DosError error = DosError::none;
    // An empty name is the current folder, as a name without a folder part
    // is a name in it.
    const std::optional<std::string> directory = folder.empty() ? std::string() : resolve(folder);
    if (!directory) return DosError::path_not_found;
    const std::string for_call = detail::directory_for_call(*directory);
    if (entry_kind(for_call) != EntryKind::directory) return DosError::path_not_found;
    auto fd = sys::open(for_call, O_RDONLY | O_DIRECTORY);
    if (!fd) return detail::dos_error_from(fd.error(), DosError::path_not_found, detail::Subject::directory);
    const auto read = sys::for_each_name(fd->get(), [&](std::string_view name) {
        // A dot file stands for a hidden one, as in a search.
        if (name.empty() || name == "." || name == "..") return true;
        if (name.front() == '.' && dot_files == DotFiles::left_out) return true;
        const std::string entry(name);
        const auto st = sys::stat_at(fd->get(), entry, 0);
        if (st && S_ISREG(st->st_mode)) names.push_back(entry);
        return true;
    });
    if (!read) error = detail::dos_error_from(read.error(), DosError::path_not_found, detail::Subject::directory);
    return error;
}

}  // namespace seq::dosfs
