// File-system calls, each wrapped once: EINTR retried where a retry is
// right, every failure returned as the call's errno.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::sys {

// Paths are relative to the current directory, or to `dir` where given.
Result<Fd> open(const std::string& path, int flags, mode_t mode = 0);
Result<Fd> open_at(int dir, const std::string& path, int flags, mode_t mode = 0);

// A file without a name in `directory` (O_TMPFILE), which the kernel
// removes with its last descriptor unless it is linked first. EOPNOTSUPP,
// EISDIR (an old kernel that reads the flag as O_DIRECTORY) or EINVAL
// where the file system or the kernel has no such files.
Result<Fd> open_unnamed(const std::string& directory, int flags, mode_t mode);

// Gives the open file `fd` the name `path`, never over an existing entry
// (EEXIST). With CAP_DAC_READ_SEARCH (root) the descriptor links as it is;
// anyone else goes through its /proc/self/fd link.
Result<void> link_open_file(int fd, const std::string& path);

// A file made new under a name of its own: `prefix` and six random
// letters or digits. O_EXCL, so nothing already there (a link someone
// placed included) is ever opened; `mode` is narrowed by the creation
// mask, as for any new file.
struct NewFile {
    Fd fd;
    std::string path;
};
Result<NewFile> create_unique(const std::string& prefix, int flags, mode_t mode);

// What one read gives: up to into.size() bytes, 0 at the end.
Result<std::size_t> read_some(int fd, std::span<std::byte> into);
// Reads until `into` is full or the data end; how many were read.
Result<std::size_t> read_full(int fd, std::span<std::byte> into);
// Writes every byte. A write that takes nothing is ENOSPC (a full disk
// that says so only that way); nothing to write is no call at all.
Result<void> write_all(int fd, std::span<const std::byte> bytes);
Result<void> write_all(int fd, std::string_view bytes);

// A second descriptor for the same open file (close-on-exec).
Result<Fd> duplicate(int fd);

// Sets the mask of permission bits that new files and sockets are created
// without; the mask it replaces. It cannot fail.
mode_t set_creation_mask(mode_t mask);

Result<std::uint64_t> seek(int fd, std::int64_t offset, int whence);

Result<struct stat> fstat(int fd);
Result<struct stat> stat(const std::string& path);   // links followed
Result<struct stat> lstat(const std::string& path);  // the link itself
Result<struct stat> stat_at(int dir, const std::string& path, int flags);
Result<struct statfs> fstatfs(int fd);

// The inode flags (FS_IOC_GETFLAGS: FS_CASEFOLD_FL and the like).
Result<unsigned> inode_flags(int fd);

// flock: LOCK_EX, LOCK_SH, LOCK_UN, with LOCK_NB EWOULDBLOCK when another
// holds it. A wait interrupted by a signal is waited again.
Result<void> lock(int fd, int operation);

// True when `fd` is a terminal.
bool is_terminal(int fd);

Result<void> truncate(int fd, std::uint64_t length);
Result<void> chmod(int fd, mode_t mode);

// Copies up to `count` bytes in the kernel (reflinks where the file system
// has them); 0 at the end of the input.
Result<std::size_t> copy_file_range(int in, int out, std::size_t count);

Result<void> rename(const std::string& from, const std::string& to);
// renameat2(RENAME_NOREPLACE): EEXIST when `to` exists; EINVAL or ENOSYS
// where the file system or the kernel lacks it.
Result<void> rename_noreplace(const std::string& from, const std::string& to);
// renameat2(RENAME_EXCHANGE): the two names swap their files at once; ENOENT
// when either is missing, EINVAL or ENOSYS where it cannot be had.
Result<void> rename_exchange(const std::string& from, const std::string& to);
Result<void> link_at(int old_dir, const std::string& from, int new_dir, const std::string& to, int flags);
Result<void> unlink(const std::string& path);
Result<void> make_directory(const std::string& path, mode_t mode);
Result<std::string> read_link(const std::string& path);
Result<void> access(const std::string& path, int mode);

// The names in a directory ("" is the current one), "." and ".." left out.
Result<std::vector<std::string>> directory_names(const std::string& directory);
// Gives `visit` the names of the directory open as `dir`, from its start,
// "." and ".." left out, until it answers false; `dir` itself stays open.
Result<void> for_each_name(int dir, const std::function<bool(std::string_view)>& visit);

// Change notices of the file system (inotify), non-blocking and
// close-on-exec; read them with read_some, which gives EAGAIN when none
// waits.
Result<Fd> change_notices();
// Follows `path` for the changes in `mask` (IN_CREATE, ...); the watch's
// number.
Result<int> watch_changes(int notices, const std::string& path, std::uint32_t mask);

}  // namespace seq::sys
