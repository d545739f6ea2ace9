/*
 * Turns a host error into a DOS one in two steps: dos_error_from translates the number, then the
 * operation's table keeps the result or replaces it with its default. An erase that fails with
 * EROFS gives permission_denied and keeps it as a disk error; one that fails with EMFILE gives
 * too_many_files, which the table turns into file_not_found.
 */
#include "platform/dosfs/errno_mapping.h"

#include <cerrno>

namespace seq::dosfs::detail {

DosError dos_error_from(sys::Error error, DosError fallback, Subject subject) {
    switch (error.code()) {
    case 0: return DosError::none;
    // Only ENOENT depends on the subject; ENOTDIR is about the path whatever was sought.
    case ENOENT:
        return subject == Subject::file ? DosError::file_not_found : DosError::path_not_found;
    case ENOTDIR: return DosError::path_not_found;
    case EEXIST: return DosError::file_already_exists;
    case EROFS: return DosError::permission_denied;
    case EACCES:
    case EPERM:
    // Creating a file under the name of a directory: DOS refused the access.
    case EISDIR: return DosError::path_file_access_error;
    case ENOSPC:
    case EDQUOT: return DosError::disk_full;
    case EMFILE:
    case ENFILE: return DosError::too_many_files;
    case EXDEV: return DosError::rename_across_disks;
    case EIO: return DosError::device_io_error;
    case ENAMETOOLONG: return DosError::bad_file_name;
    default: return fallback;
    }
}

// disk_full is not among these, so ENOSPC from a rename ends as illegal_function_call.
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

DosError in_rename_table(DosError error) {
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
        // path_file_access_error lands here: EACCES becomes illegal_function_call for a rename,
        // though an erase keeps it.
        return is_disk_error(error) ? error : DosError::illegal_function_call;
    }
}

DosError in_erase_table(DosError error) {
    switch (error) {
    case DosError::none:
    case DosError::file_not_found:
    case DosError::path_file_access_error:
    case DosError::bad_file_name:
    case DosError::device_unavailable:
        return error;
    default:
        // path_not_found is not listed above, so ENOTDIR ends as file_not_found.
        return is_disk_error(error) ? error : DosError::file_not_found;
    }
}

}  // namespace seq::dosfs::detail
