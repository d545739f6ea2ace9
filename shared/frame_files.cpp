#include "shared/frame_files.h"

#include <variant>

#include "platform/dosfs/dosfs.h"
#include "shared/file_name_check.h"

namespace seq {

bool is_disk_error(DosError error) {
    switch (error) {
    case DosError::permission_denied:
    case DosError::device_io_error:
    case DosError::disk_not_ready:
    case DosError::disk_media_error:
    case DosError::device_timeout:
    case DosError::device_fault:
        return true;
    default:
        return false;
    }
}

namespace {

// The file services name a failure as the host caused it; a rename that
// fails for none of the reasons a frame rename reports (a folder without
// write access, a full directory) is what DOS called a rename it would not
// do.
DosError as_rename_failure(DosError error) {
    switch (error) {
    case DosError::none:
    case DosError::file_not_found:
    case DosError::file_already_exists:
    case DosError::path_not_found:
    case DosError::bad_file_name:
    case DosError::device_unavailable:
    case DosError::rename_across_disks:
        return error;
    default:
        return is_disk_error(error) ? error : DosError::illegal_function_call;
    }
}

}  // namespace

DosError rename_frame(std::string_view old_name, std::string_view new_name,
                      dosfs::FolderView* view) {
    auto old_checked = check_file_name(old_name, NameUse::rename);
    if (auto* error = std::get_if<DosError>(&old_checked)) return *error;
    auto new_checked = check_file_name(new_name, NameUse::rename);
    if (auto* error = std::get_if<DosError>(&new_checked)) return *error;
    return as_rename_failure(dosfs::rename_file(std::get<CheckedName>(old_checked).path,
                                                std::get<CheckedName>(new_checked).path, view));
}

}  // namespace seq
