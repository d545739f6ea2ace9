// Each system error the file services know, provoked through the
// system-call table in the copy that COPY makes, and what the user then
// reads: the tools' error stop and the interpreter's line. The copy's own
// default stands for every other error.
#include <fcntl.h>

#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/seqcmd/console_io.h"
#include "shared/errors.h"
#include "tests/unit/dosfs/fault_table.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using test::faults;

// Where the error strikes: opening the source (a fault of the file), or
// making the temporary file in the target's folder (a fault of the folder).
enum class At { source, folder };

struct ErrorCase {
    int error;
    At at;
    DosError expected;
    const char* tool_message;
    const char* interpreter_message;
};

const ErrorCase error_cases[] = {
    {ENOENT, At::source, DosError::file_not_found, "File not found", "File not found"},
    {ENOENT, At::folder, DosError::path_not_found, "Path not found", "Path not found"},
    {ENOTDIR, At::source, DosError::path_not_found, "Path not found", "Path not found"},
    {ENOTDIR, At::folder, DosError::path_not_found, "Path not found", "Path not found"},
    {EEXIST, At::folder, DosError::file_already_exists, "File already exists", "File already exists"},
    {EROFS, At::folder, DosError::permission_denied, "Permission denied", "Write protect error"},
    {EACCES, At::source, DosError::path_file_access_error, "Path/File access error", "Access denied"},
    {EPERM, At::folder, DosError::path_file_access_error, "Path/File access error", "Access denied"},
    {EISDIR, At::source, DosError::path_file_access_error, "Path/File access error", "Access denied"},
    {ENOSPC, At::folder, DosError::disk_full, "Disk full", "Insufficient disk space"},
    {EDQUOT, At::folder, DosError::disk_full, "Disk full", "Insufficient disk space"},
    {EMFILE, At::source, DosError::too_many_files, "Too many files", "Too many open files"},
    {ENFILE, At::folder, DosError::too_many_files, "Too many files", "Too many open files"},
    {EXDEV, At::folder, DosError::rename_across_disks, "Rename across disks", "Not same device"},
    {EIO, At::source, DosError::device_io_error, "Device I/O error", "General failure"},
    {ENAMETOOLONG, At::source, DosError::bad_file_name, "Bad file name", "Invalid file name"},
    // Not in the common list: the copy's own default.
    {EBUSY, At::source, DosError::device_io_error, "Device I/O error", "General failure"},
    {ELOOP, At::folder, DosError::device_io_error, "Device I/O error", "General failure"},
};

class ErrorValues : public test::TempFolderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorValues, EachSystemErrorGivesItsDosErrorAndMessages) {
    const ErrorCase& c = GetParam();
    make_file("SRC.TGA", "a frame");
    const auto target = resolve_new(at("NEW.TGA"));
    ASSERT_TRUE(target);
    CopyResult r;
    {
        test::InjectedFaults injected;
        // The source is the one file opened for reading; the temporary is
        // opened for writing (an unnamed file first).
        faults.open = {c.error};
        faults.open_flags = c.at == At::folder ? O_WRONLY : 0;
        if (c.at == At::source) faults.open.times = 1;
        r = copy_file(at("SRC.TGA"), *target, {false, nullptr});
    }
    EXPECT_EQ(r.end, CopyResult::End::failed);
    EXPECT_EQ(r.error, c.expected);
    EXPECT_EQ(error_message(r.error), c.tool_message);
    EXPECT_EQ(seqcmd::error_text(r.error), c.interpreter_message);
    EXPECT_EQ(listing(), std::set<std::string>{"SRC.TGA"});
}

INSTANTIATE_TEST_SUITE_P(Injected, ErrorValues, ::testing::ValuesIn(error_cases), [](const auto& test_info) {
    return std::string(strerrorname_np(test_info.param.error)) +
           (test_info.param.at == At::source ? "OfTheFile" : "OfTheFolder");
});

}  // namespace
}  // namespace seq::dosfs
