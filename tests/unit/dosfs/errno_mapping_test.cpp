/*
 * Runs a table of errno values through dos_error_from and compares each DosError, then repeats one
 * errno with a directory as the subject.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/dosfs/errno_mapping.h"

namespace seq::dosfs::detail {
namespace {

TEST(ErrnoMapping, OneTableForEveryOperation) {
    struct Case {
        int error_code;
        DosError expected;
    };
    // EBUSY and ELOOP must come back as the fallback the loop passes in, while 0 must give none
    // despite that fallback.
    const Case cases[] = {
        {ENOENT, DosError::file_not_found},   {ENOTDIR, DosError::path_not_found},
        {EEXIST, DosError::file_already_exists}, {EROFS, DosError::permission_denied},
        {EACCES, DosError::path_file_access_error}, {EPERM, DosError::path_file_access_error},
        {EISDIR, DosError::path_file_access_error}, {ENOSPC, DosError::disk_full},
        {EDQUOT, DosError::disk_full},        {EMFILE, DosError::too_many_files},
        {ENFILE, DosError::too_many_files},   {EXDEV, DosError::rename_across_disks},
        {EIO, DosError::device_io_error},     {ENAMETOOLONG, DosError::bad_file_name},
        {EBUSY, DosError::overflow},          {ELOOP, DosError::overflow},
        {0, DosError::none},
    };
    // overflow stands in for "the operation's own default": no errno maps to it.
    for (const auto& c : cases)
        EXPECT_EQ(dos_error_from(sys::Error(c.error_code), DosError::overflow), c.expected) << c.error_code;

    // The table expects file_not_found for ENOENT when no subject is passed; naming a directory as
    // the subject must turn the same errno into path_not_found.
    EXPECT_EQ(dos_error_from(sys::Error(ENOENT), DosError::overflow, Subject::directory), DosError::path_not_found);
}

}  // namespace
}  // namespace seq::dosfs::detail
