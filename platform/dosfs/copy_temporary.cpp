#include "platform/dosfs/copy_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/dosfs/host_lookup.h"
#include "platform/dosfs/move_noreplace.h"
#include "platform/sys/files.h"
#include "platform/sys/processes.h"

namespace seq::dosfs::detail {

namespace {

// The refusals that only say this file system (or kernel) has no unnamed
// files: an old kernel reads O_TMPFILE as O_DIRECTORY and says EISDIR.
bool unnamed_unsupported(sys::Error error) {
    return error.is(EOPNOTSUPP) || error.is(EISDIR) || error.is(EINVAL);
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A hidden name with the process id in it, for when every reserved name is
// in use: no other live process has the id, so the name is free unless a
// dead one left it.
std::string own_hidden_path(const std::string& directory, unsigned attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".seqcmd-copy-%ld-%u.tmp", static_cast<long>(sys::process_id()), attempt);
    return join_path(directory, name);
}

}  // namespace

std::string reserved_path(const std::string& directory, unsigned index) {
    char name[32];
    std::snprintf(name, sizeof name, ".seqcmd-copy-%u.tmp", index);
    return join_path(directory, name);
}

void remove_abandoned(const std::string& directory) {
    for (unsigned i = 0; i < reserved_names; ++i) {
        const std::string path = reserved_path(directory, i);
        const auto fd = sys::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (!fd) continue;
        // Locked: a copy is using it. Whoever holds the lock while the name
        // is checked again can be sure that it removes the file it looked at.
        const auto held = sys::fstat(fd->get());
        if (!held || !S_ISREG(held->st_mode) || !sys::lock(fd->get(), LOCK_EX | LOCK_NB)) continue;
        const auto named = sys::lstat(path);
        if (named && same_inode(*held, *named)) (void)sys::unlink(path);
    }
}

CopyTemporary::~CopyTemporary() {
    fd_.reset();
    lock_fd_.reset();
    if (!hidden_.empty()) (void)sys::unlink(hidden_);
}

namespace {

// Gives `take` the hidden names in turn, the reserved ones first, then the
// process's own, until it takes one: that name, or the first failure that
// is not EEXIST (the name is taken; the next is tried). The reserved names
// that killed copies left are removed first: this is the one place that
// looks at them, and only a copy that needs a hidden name comes here.
template <class Take>
sys::Result<std::string> take_hidden_name(const std::string& directory, Take take) {
    constexpr unsigned own_names = 100;
    remove_abandoned(directory);
    for (unsigned i = 0; i < reserved_names + own_names; ++i) {
        std::string path =
            i < reserved_names ? reserved_path(directory, i) : own_hidden_path(directory, i - reserved_names);
        const sys::Result<void> taken = take(path);
        if (taken) return path;
        if (!taken.error().is(EEXIST)) return taken.error();
    }
    return sys::Error(EEXIST, "openat");
}

}  // namespace

sys::Result<void> CopyTemporary::create(const std::string& directory, mode_t mode) {
    directory_ = directory;
    // The mode goes through the umask, as any new file's does.
    auto unnamed = sys::open_unnamed(directory, O_WRONLY, mode);
    if (unnamed) {
        fd_ = std::move(*unnamed);
        unnamed_ = true;
        return {};
    }
    if (!unnamed_unsupported(unnamed.error())) return unnamed.error();

    auto hidden = take_hidden_name(directory, [&](const std::string& path) -> sys::Result<void> {
        auto named = sys::open(path, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (!named) return named.error();
        // Between the create and the lock a clean-up may have taken the
        // fresh file for an abandoned one: then its lock is held (and the
        // clean-up removes the name) or the name is already gone, and the
        // next name is tried. Where the file system has no locks at all,
        // no clean-up can lock either, and none removes a file in use.
        const auto locked = sys::lock(named->get(), LOCK_EX | LOCK_NB);
        if (!locked && locked.error().is(EWOULDBLOCK)) return sys::Error(EEXIST);
        const auto st = sys::fstat(named->get());
        if (!st || st->st_nlink == 0) return sys::Error(EEXIST);
        fd_ = std::move(*named);
        return {};
    });
    if (!hidden) return hidden.error();
    hidden_ = std::move(*hidden);
    return {};
}

sys::Result<void> CopyTemporary::name_hidden() {
    // Locked before it has a name, so no clean-up ever takes it (where the
    // file system has no locks, no clean-up can take any).
    (void)sys::lock(fd_.get(), LOCK_EX);
    auto hidden = take_hidden_name(directory_, [&](const std::string& path) {
        return sys::link_open_file(fd_.get(), path);
    });
    if (!hidden) return hidden.error();
    hidden_ = std::move(*hidden);
    return {};
}

sys::Result<void> CopyTemporary::close_fd() {
    // The lock lives as long as any descriptor of the open file: a second
    // one keeps it over the rename that follows, while the first is closed
    // here so that a delayed write error still shows.
    if (!hidden_.empty()) {
        if (auto second = sys::duplicate(fd_.get())) lock_fd_ = std::move(*second);
    }
    return fd_.close();
}

sys::Result<void> CopyTemporary::put_in_place(const std::string& target, bool replace) {
    if (unnamed_ && !replace) {
        if (auto linked = sys::link_open_file(fd_.get(), target); !linked) return linked;
        if (auto closed = close_fd(); !closed) {
            (void)sys::unlink(target);
            return closed;
        }
        return {};
    }
    if (unnamed_) {
        if (auto named = name_hidden(); !named) return named;
    }
    if (auto closed = close_fd(); !closed) return closed;
    const auto moved = replace ? sys::rename(hidden_, target) : move_noreplace(hidden_, target);
    if (moved) hidden_.clear();
    return moved;
}

}  // namespace seq::dosfs::detail
