// Where a copy's bytes wait before they get the target's name.
//
// First choice: an unnamed file in the target's folder (O_TMPFILE), which
// the kernel removes with the last descriptor, so a copy killed even by
// SIGKILL leaves nothing. It gets its name by linkat, which never replaces.
//
// A replace needs one more step: the unnamed file is linked under a hidden
// name of ours and renamed over the target. A hidden name of ours is also
// the whole temporary file where the file system has no unnamed files.
// These names are few and fixed, ".seqcmd-copy-0.tmp" to
// ".seqcmd-copy-7.tmp", and each is held by an flock on its file while a
// copy uses it, so the next copy into the folder can tell one left behind
// by a killed copy (no lock) from one in use, and remove it, at a cost that
// does not depend on the folder's size. More copies at once than there are
// names take a hidden name with the process id in it instead. A copy that
// needs no hidden name (a new target, in an unnamed file) never looks at
// them.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::dosfs::detail {

inline constexpr unsigned reserved_names = 8;

// The reserved hidden name `index` in `directory` (a host directory, "" the
// current one).
std::string reserved_path(const std::string& directory, unsigned index);

// Removes every reserved name in `directory` that no copy holds. Taking
// a hidden name does so first.
void remove_abandoned(const std::string& directory);

// The bytes of a copy on their way: an unnamed file, or a hidden named one.
class CopyTemporary {
public:
    CopyTemporary() = default;
    ~CopyTemporary();  // whatever has not been put in place is removed
    CopyTemporary(const CopyTemporary&) = delete;
    CopyTemporary& operator=(const CopyTemporary&) = delete;

    sys::Result<void> create(const std::string& directory, mode_t mode);
    int fd() const { return fd_.get(); }

    // Gives the finished file the name `target`: without `replace` never
    // over an existing entry (EEXIST), with it in one rename. The
    // descriptor is closed on the way and its error counts, so a delayed
    // write failure is not a copy. On failure nothing of the copy is left.
    sys::Result<void> put_in_place(const std::string& target, bool replace);

private:
    sys::Result<void> name_hidden();  // an unnamed file gets a hidden name of ours
    sys::Result<void> close_fd();
    sys::Fd fd_;
    sys::Fd lock_fd_;  // keeps the lock on a hidden name once fd_ is closed
    bool unnamed_ = false;
    std::string directory_;
    std::string hidden_;  // the hidden name while the file has one
};

}  // namespace seq::dosfs::detail
