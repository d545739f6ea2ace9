#include "platform/dosfs/move_noreplace.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace seq::dosfs::detail {

namespace {

int renameat2_noreplace(const char* from, const char* to) {
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// The one replaceable call of the file services; it holds the real system
// call except while a test has swapped it.
RenameNoreplaceCall& current_call() {
    static RenameNoreplaceCall call = &renameat2_noreplace;
    return call;
}

}  // namespace

RenameNoreplaceCall rename_noreplace_call() { return current_call(); }

ScopedRenameNoreplace::ScopedRenameNoreplace(RenameNoreplaceCall call) : saved_(current_call()) {
    current_call() = call;
}

ScopedRenameNoreplace::~ScopedRenameNoreplace() { current_call() = saved_; }

int move_noreplace(const std::string& from, const std::string& to) {
    if (current_call()(from.c_str(), to.c_str()) == 0) return 0;
    const int rename_error = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: an old kernel.
    if (rename_error != EINVAL && rename_error != ENOSYS) return rename_error;

    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int unlink_error = errno;
        // Take the new name back so that the file keeps exactly one name.
        (void)::unlink(to.c_str());
        return unlink_error;
    }
    return 0;
}

}  // namespace seq::dosfs::detail
