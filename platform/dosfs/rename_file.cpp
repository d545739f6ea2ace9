#include <algorithm>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/dosfs/move_noreplace.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

using detail::dos_error_from;

constexpr DosError rename_default = DosError::illegal_function_call;

// True when every entry of the target directory that carries the new name
// under some case is the file being renamed itself, so the rename changes
// only the case of its name.
bool only_the_file_itself(const std::string& old_directory, std::string_view old_name,
                          const std::string& new_directory, std::string_view new_name) {
    if (!same_file(detail::directory_for_call(old_directory), detail::directory_for_call(new_directory)))
        return false;
    return detail::no_twin_but(new_directory, new_name, old_name);
}

DosError rename_noreplace_ignoring_case(std::string_view old_path, std::string_view new_path,
                                        FolderView* view) {
    const auto old_split = detail::split_last(old_path);
    const auto new_split = detail::split_last(new_path);
    if (old_split.last.empty() || new_split.last.empty()) return DosError::bad_file_name;

    const auto old_directory = detail::resolve_directory(old_split.directory);
    if (!old_directory) return old_directory.error();
    const auto old_host = detail::find_entry(*old_directory, old_split.last);
    if (!old_host) return DosError::file_not_found;

    const auto new_directory = detail::resolve_directory(new_split.directory);
    if (!new_directory) return new_directory.error();
    const std::string new_host = detail::join_path(*new_directory, new_split.last);

    const std::string_view old_name = detail::split_last(*old_host).last;
    // The entries that carry the new name under some case: from the view
    // where there is one, else looked up afresh.
    std::optional<std::vector<std::string>> twins;
    if (view) twins = view->twins(*new_directory, new_split.last);
    const bool taken = twins ? !twins->empty() : detail::find_entry(*new_directory, new_split.last).has_value();
    if (taken) {
        if (new_host == *old_host) return DosError::file_already_exists;  // the name it has
        const bool alone =
            twins ? same_file(detail::directory_for_call(*old_directory), detail::directory_for_call(*new_directory)) &&
                        std::all_of(twins->begin(), twins->end(), [&](const std::string& t) { return t == old_name; })
                  : only_the_file_itself(*old_directory, old_name, *new_directory, new_split.last);
        if (!alone) return DosError::file_already_exists;
    }

    const auto moved = detail::move_noreplace(*old_host, new_host);
    if (moved) return DosError::none;
    // On a host file system that ignores case the new name already is the
    // file's own entry; renaming it onto itself cannot replace another file.
    if (moved.error().is(EEXIST) && taken && same_file(*old_host, new_host)) {
        const auto renamed = sys::rename(*old_host, new_host);
        return renamed ? DosError::none : dos_error_from(renamed.error(), rename_default);
    }
    return dos_error_from(moved.error(), rename_default);
}

}  // namespace

DosError rename_file(std::string_view old_path, std::string_view new_path, FolderView* view) {
    return detail::in_rename_table(rename_noreplace_ignoring_case(old_path, new_path, view));
}

}  // namespace seq::dosfs
