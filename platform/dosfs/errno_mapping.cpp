#include "platform/dosfs/errno_mapping.h"

#include <cerrno>

namespace seq::dosfs::detail {

DosError dos_error_from_errno(int error_code, DosError fallback, Subject subject) {
    switch (error_code) {
    case 0: return DosError::none;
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

DosError last_dos_error(DosError fallback, Subject subject) {
    return dos_error_from_errno(errno, fallback, subject);
}

}  // namespace seq::dosfs::detail
