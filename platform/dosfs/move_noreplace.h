// Moving a name into place without ever replacing what is there, and the
// seam through which tests reach the system call.
#pragma once

#include <string>

namespace seq::dosfs::detail {

// renameat2(RENAME_NOREPLACE) relative to the current directory: 0, or -1
// with errno set.
using RenameNoreplaceCall = int (*)(const char* from, const char* to);

// The call in use. Tests swap it (ScopedRenameNoreplace) to force the
// fallback that file systems without RENAME_NOREPLACE take.
RenameNoreplaceCall rename_noreplace_call();

class ScopedRenameNoreplace {
public:
    explicit ScopedRenameNoreplace(RenameNoreplaceCall call);
    ~ScopedRenameNoreplace();
    ScopedRenameNoreplace(const ScopedRenameNoreplace&) = delete;
    ScopedRenameNoreplace& operator=(const ScopedRenameNoreplace&) = delete;

private:
    RenameNoreplaceCall saved_;
};

// Gives `from` the name `to` unless `to` exists: renameat2(RENAME_NOREPLACE)
// where the file system has it, else link + unlink, which refuses an
// existing target in the same call. 0, or the errno of the failure.
int move_noreplace(const std::string& from, const std::string& to);

}  // namespace seq::dosfs::detail
