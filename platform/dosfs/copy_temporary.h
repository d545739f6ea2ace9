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
// names take a hidden name with the process id in it instead.
#pragma once

#include <sys/types.h>

#include <string>

namespace seq::dosfs::detail {

// O_TMPFILE in `directory` for writing: a descriptor, or -1 with errno set.
using OpenUnnamedCall = int (*)(const char* directory, mode_t mode);

// The call in use. Tests swap it (ScopedOpenUnnamed) to take the way of a
// file system without unnamed files, or to act between the checks and the
// final link.
OpenUnnamedCall open_unnamed_call();

class ScopedOpenUnnamed {
public:
    explicit ScopedOpenUnnamed(OpenUnnamedCall call);
    ~ScopedOpenUnnamed();
    ScopedOpenUnnamed(const ScopedOpenUnnamed&) = delete;
    ScopedOpenUnnamed& operator=(const ScopedOpenUnnamed&) = delete;

private:
    OpenUnnamedCall saved_;
};

inline constexpr unsigned reserved_names = 8;

// The reserved hidden name `index` in `directory` (a host directory, "" the
// current one).
std::string reserved_path(const std::string& directory, unsigned index);

// Removes every reserved name in `directory` that no copy holds.
void remove_abandoned(const std::string& directory);

// The bytes of a copy on their way: an unnamed file, or a hidden named one.
class CopyTemporary {
public:
    CopyTemporary() = default;
    ~CopyTemporary();  // whatever has not been put in place is removed
    CopyTemporary(const CopyTemporary&) = delete;
    CopyTemporary& operator=(const CopyTemporary&) = delete;

    // 0, or the errno of the failure.
    int create(const std::string& directory, mode_t mode);
    int fd() const { return fd_; }

    // Gives the finished file the name `target`: without `replace` never
    // over an existing entry (EEXIST), with it in one rename. The
    // descriptor is closed on the way and its error counts, so a delayed
    // write failure is not a copy. 0 or errno; on failure nothing of the
    // copy is left.
    int put_in_place(const std::string& target, bool replace);

private:
    int name_hidden();  // an unnamed file gets a hidden name of ours
    int close_fd();
    int fd_ = -1;
    int lock_fd_ = -1;  // keeps the lock on a hidden name once fd_ is closed
    bool unnamed_ = false;
    std::string directory_;
    std::string hidden_;  // the hidden name while the file has one
};

}  // namespace seq::dosfs::detail
