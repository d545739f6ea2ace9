#include "platform/dosfs/copy_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dosfs/host_lookup.h"
#include "platform/dosfs/move_noreplace.h"

namespace seq::dosfs::detail {

namespace {

int open_tmpfile(const char* directory, mode_t mode) {
    return ::open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

OpenUnnamedCall& current_call() {
    static OpenUnnamedCall call = &open_tmpfile;
    return call;
}

// The refusals that only say this file system (or kernel) has no unnamed
// files: an old kernel reads O_TMPFILE as O_DIRECTORY and says EISDIR.
bool unnamed_unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// linkat never replaces an existing name. With CAP_DAC_READ_SEARCH (root)
// the descriptor links as it is; anyone else goes through /proc.
int link_descriptor(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return errno;
    char proc_path[40];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc_path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A hidden name with the process id in it, for when every reserved name is
// in use: no other live process has the id, so the name is free unless a
// dead one left it.
std::string own_hidden_path(const std::string& directory, unsigned attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".seqcmd-copy-%ld-%u.tmp", static_cast<long>(::getpid()), attempt);
    return join_path(directory, name);
}

}  // namespace

OpenUnnamedCall open_unnamed_call() { return current_call(); }

ScopedOpenUnnamed::ScopedOpenUnnamed(OpenUnnamedCall call) : saved_(current_call()) {
    current_call() = call;
}

ScopedOpenUnnamed::~ScopedOpenUnnamed() { current_call() = saved_; }

std::string reserved_path(const std::string& directory, unsigned index) {
    char name[32];
    std::snprintf(name, sizeof name, ".seqcmd-copy-%u.tmp", index);
    return join_path(directory, name);
}

void remove_abandoned(const std::string& directory) {
    for (unsigned i = 0; i < reserved_names; ++i) {
        const std::string path = reserved_path(directory, i);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Locked: a copy is using it. Whoever holds the lock while the name
        // is checked again can be sure that it removes the file it looked at.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && same_inode(held, named))
            (void)::unlink(path.c_str());
        ::close(fd);
    }
}

CopyTemporary::~CopyTemporary() {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (!hidden_.empty()) (void)::unlink(hidden_.c_str());
}

int CopyTemporary::create(const std::string& directory, mode_t mode) {
    directory_ = directory;
    // The mode goes through the umask, as any new file's does.
    const int fd = current_call()(dir_for_syscall(directory).c_str(), mode);
    if (fd >= 0) {
        fd_ = fd;
        unnamed_ = true;
        return 0;
    }
    if (!unnamed_unsupported(errno)) return errno;

    for (unsigned i = 0; i < reserved_names; ++i) {
        const std::string path = reserved_path(directory, i);
        const int named = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (named < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // Between the create and the lock a clean-up may have taken the
        // fresh file for an abandoned one: then its lock is held (and the
        // clean-up removes the name) or the name is already gone, and the
        // next name is tried. Where the file system has no locks at all,
        // no clean-up can lock either, and none removes a file in use.
        struct stat st;
        const bool held_by_another = ::flock(named, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (held_by_another || ::fstat(named, &st) != 0 || st.st_nlink == 0) {
            ::close(named);
            continue;
        }
        fd_ = named;
        hidden_ = path;
        return 0;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = own_hidden_path(directory, attempt);
        const int named = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (named >= 0) {
            fd_ = named;
            hidden_ = path;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int CopyTemporary::name_hidden() {
    // Locked before it has a name, so no clean-up ever takes it (where the
    // file system has no locks, no clean-up can take any).
    (void)::flock(fd_, LOCK_EX);
    for (unsigned i = 0; i < reserved_names; ++i) {
        const std::string path = reserved_path(directory_, i);
        const int error = link_descriptor(fd_, path);
        if (error == 0) {
            hidden_ = path;
            return 0;
        }
        if (error != EEXIST) return error;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = own_hidden_path(directory_, attempt);
        const int error = link_descriptor(fd_, path);
        if (error == 0) {
            hidden_ = path;
            return 0;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int CopyTemporary::close_fd() {
    // The lock lives as long as any descriptor of the open file: a second
    // one keeps it over the rename that follows, while the first is closed
    // here so that a delayed write error still shows.
    if (!hidden_.empty()) lock_fd_ = ::dup(fd_);
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux releases the descriptor even when close fails: never retried.
    return result == 0 || errno == EINTR ? 0 : errno;
}

int CopyTemporary::put_in_place(const std::string& target, bool replace) {
    if (unnamed_ && !replace) {
        if (const int error = link_descriptor(fd_, target); error != 0) return error;
        if (const int error = close_fd(); error != 0) {
            (void)::unlink(target.c_str());
            return error;
        }
        return 0;
    }
    if (unnamed_) {
        if (const int error = name_hidden(); error != 0) return error;
    }
    if (const int error = close_fd(); error != 0) return error;
    const int error = replace ? (::rename(hidden_.c_str(), target.c_str()) == 0 ? 0 : errno)
                              : move_noreplace(hidden_, target);
    if (error == 0) hidden_.clear();
    return error;
}

}  // namespace seq::dosfs::detail
