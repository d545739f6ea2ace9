/*
 * Turns the raw file calls of the table, which answer -1 and errno, into Results. Calls that may
 * be interrupted before doing anything go through one retry helper, and those that answer a plain
 * 0 through one error helper. Opened descriptors leave as owning Fd values with close-on-exec set,
 * while functions that take an int only borrow it. The larger operations, such as making a unique
 * file, linking an unnamed one or walking a directory, are built from the small wrappers and pass
 * the first error on unchanged.
 */
#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdio>

#include <memory>

#include "platform/sys/calls.h"
#include "platform/sys/random.h"

namespace seq::sys {

namespace {

// Runs the whole call again while it fails with EINTR. Any other failure comes back with errno
// still set, so the caller must read it before making another call.
template <class Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// For calls whose success is exactly 0. The errno it reads is that of the call made in the
// argument, so nothing may run in between.
Result<void> done_or_error(int result, const char* call) {
    if (result != 0) return last_error(call);
    return {};
}

// Closes the stream and with it the descriptor the stream took over. The call table has no entry
// for closedir, so this one goes straight to the library.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

Result<Fd> open(const std::string& path, int flags, mode_t mode) { return open_at(AT_FDCWD, path, flags, mode); }

Result<Fd> open_at(int dir, const std::string& path, int flags, mode_t mode) {
    const int fd = retried([&] { return calls().openat(dir, path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0) return last_error("openat");
    return Fd(fd);
}

Result<Fd> open_unnamed(const std::string& directory, int flags, mode_t mode) {
    // O_TMPFILE needs write access, so `flags` must hold O_WRONLY or O_RDWR; with O_RDONLY the
    // kernel answers EINVAL.
    return open(directory.empty() ? std::string(".") : directory, flags | O_TMPFILE, mode);
}

Result<void> link_open_file(int fd, const std::string& path) {
    if (calls().linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
    // ENOENT is how the kernel turns away a caller without the capability, so only that leads to
    // the second way. Others, such as EEXIST, are final.
    if (errno != ENOENT) return last_error("linkat");
    char proc_path[40];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link: without AT_SYMLINK_FOLLOW the call would try to link
    // that entry and not the open file behind it.
    return link_at(AT_FDCWD, proc_path, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

Result<NewFile> create_unique(const std::string& prefix, int flags, mode_t mode) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A name taken already is most unlikely twice; a hundred tries tell a
    // folder that refuses every name from bad luck.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::byte random[6];
        if (auto got = random_bytes(random); !got) return got.error();
        std::string path = prefix;
        // The array's size counts its closing zero, so 63 - 1 = 62 characters can be picked. A
        // random byte of 200 gives 200 % 62 = 14, the letter 'o'.
        for (const std::byte b : random) path += letters[std::to_integer<unsigned>(b) % (sizeof letters - 1)];
        auto fd = open(path, flags | O_CREAT | O_EXCL, mode);
        if (fd) return NewFile{std::move(*fd), std::move(path)};
        // Only a taken name is worth another try; a missing folder or a refused permission would
        // fail the same way for each name.
        if (!fd.error().is(EEXIST)) return fd.error();
    }
    return Error(EEXIST, "openat");
}

Result<std::size_t> read_some(int fd, std::span<std::byte> into) {
    const ssize_t n = retried([&] { return calls().read(fd, into.data(), into.size()); });
    if (n < 0) return last_error("read");
    return static_cast<std::size_t>(n);
}

Result<std::size_t> read_full(int fd, std::span<std::byte> into) {
    std::size_t done = 0;
    // A short read is not the end, only a read of 0 is. With room for 10 bytes, reads of 4, 3 and
    // 0 give 7. An error after some bytes drops the count, though the file offset has moved past
    // them.
    while (done < into.size()) {
        const auto got = read_some(fd, into.subspan(done));
        if (!got) return got.error();
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = retried([&] { return calls().write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return last_error("write");
        if (n == 0) return Error(ENOSPC, "write");
        // Goes on after the part the kernel took: of 10 bytes with 6 written, the next call gets
        // the last 4. When a later call fails, the earlier parts stay written.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Result<Fd> duplicate(int fd) {
    const int copy = calls().fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return last_error("fcntl");
    return Fd(copy);
}

mode_t set_creation_mask(mode_t mask) { return calls().umask(mask); }

Result<std::uint64_t> seek(int fd, std::int64_t offset, int whence) {
    const off_t at = calls().lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0) return last_error("lseek");
    return static_cast<std::uint64_t>(at);
}

// The type is spelled `struct stat` throughout because this namespace has a function named stat,
// which hides the type's plain name.
Result<struct stat> fstat(int fd) {
    struct stat st;
    if (calls().fstat(fd, &st) != 0) return last_error("fstat");
    return st;
}

Result<struct stat> stat_at(int dir, const std::string& path, int flags) {
    struct stat st;
    if (calls().fstatat(dir, path.c_str(), &st, flags) != 0) return last_error("fstatat");
    return st;
}

Result<struct stat> stat(const std::string& path) { return stat_at(AT_FDCWD, path, 0); }
Result<struct stat> lstat(const std::string& path) { return stat_at(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW); }

Result<struct statfs> fstatfs(int fd) {
    struct statfs st;
    if (retried([&] { return calls().fstatfs(fd, &st); }) != 0) return last_error("fstatfs");
    return st;
}

Result<unsigned> inode_flags(int fd) {
    // The kernel writes an int, whatever the request's declared type says.
    int flags = 0;
    if (calls().ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return last_error("ioctl");
    return static_cast<unsigned>(flags);
}

Result<void> lock(int fd, int operation) {
    return done_or_error(retried([&] { return calls().flock(fd, operation); }), "flock");
}

bool is_terminal(int fd) {
    struct termios mode;
    // The request succeeds only on a terminal, so every failure, a bad descriptor included, reads
    // as false.
    return calls().ioctl(fd, TCGETS, &mode) == 0;
}

Result<void> truncate(int fd, std::uint64_t length) {
    return done_or_error(retried([&] { return calls().ftruncate(fd, static_cast<off_t>(length)); }), "ftruncate");
}

Result<void> chmod(int fd, mode_t mode) { return done_or_error(calls().fchmod(fd, mode), "fchmod"); }

Result<std::size_t> copy_file_range(int in, int out, std::size_t count) {
    // With null offsets both files are read and written at their own positions, which move on by
    // the bytes copied. Calling again therefore continues the copy, and a result below `count` is
    // no error.
    const ssize_t n = retried([&] { return calls().copy_file_range(in, nullptr, out, nullptr, count, 0); });
    if (n < 0) return last_error("copy_file_range");
    return static_cast<std::size_t>(n);
}

Result<void> rename(const std::string& from, const std::string& to) {
    return done_or_error(calls().renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), "renameat");
}

Result<void> rename_noreplace(const std::string& from, const std::string& to) {
    return done_or_error(calls().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE), "renameat2");
}

Result<void> rename_exchange(const std::string& from, const std::string& to) {
    return done_or_error(calls().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE), "renameat2");
}

Result<void> link_at(int old_dir, const std::string& from, int new_dir, const std::string& to, int flags) {
    return done_or_error(calls().linkat(old_dir, from.c_str(), new_dir, to.c_str(), flags), "linkat");
}

// With flags of 0 a directory is refused; removing one would take AT_REMOVEDIR.
Result<void> unlink(const std::string& path) { return done_or_error(calls().unlinkat(AT_FDCWD, path.c_str(), 0), "unlinkat"); }

Result<void> make_directory(const std::string& path, mode_t mode) {
    return done_or_error(calls().mkdirat(AT_FDCWD, path.c_str(), mode), "mkdirat");
}

Result<std::string> read_link(const std::string& path) {
    char target[4096];
    const ssize_t n = calls().readlinkat(AT_FDCWD, path.c_str(), target, sizeof target);
    if (n < 0) return last_error("readlinkat");
    // readlinkat cuts a long target without saying so and adds no closing zero. A full buffer may
    // be a cut one, so 4096 bytes are refused and 4095 is the longest target returned.
    if (static_cast<std::size_t>(n) >= sizeof target) return Error(ENAMETOOLONG, "readlinkat");
    return std::string(target, static_cast<std::size_t>(n));
}

Result<void> access(const std::string& path, int mode) {
    // With flags of 0 the check uses the real user and group ids, not the effective ones.
    return done_or_error(calls().faccessat(AT_FDCWD, path.c_str(), mode, 0), "faccessat");
}

namespace {

// Reads the stream to its end or until `visit` answers false.
Result<void> read_names(DIR* dir, const std::function<bool(std::string_view)>& visit) {
    for (;;) {
        // readdir answers null both at the end and on failure. Clearing errno before each call
        // tells them apart, since `visit` may have left a value there.
        errno = 0;
        const dirent* entry = calls().readdir(dir);
        if (!entry) {
            if (errno != 0) return last_error("readdir");
            return {};
        }
        const std::string_view name = entry->d_name;
        // The name points into the stream's entry, which the next readdir may overwrite, so
        // `visit` must copy what it wants to keep.
        if (name != "." && name != ".." && !visit(name)) return {};
    }
}

Result<void> read_directory(Fd fd, const std::function<bool(std::string_view)>& visit) {
    // The stream takes the descriptor over only on success. If fdopendir fails, `fd` still owns it
    // and closes it on return; otherwise it must be released, or it would be closed twice.
    std::unique_ptr<DIR, DirCloser> dir(calls().fdopendir(fd.get()));
    if (!dir) return last_error("fdopendir");
    (void)fd.release();  // the stream owns it now
    return read_names(dir.get(), visit);
}

}  // namespace

Result<std::vector<std::string>> directory_names(const std::string& directory) {
    auto fd = open(directory.empty() ? std::string(".") : directory, O_RDONLY | O_DIRECTORY);
    if (!fd) return fd.error();
    std::vector<std::string> names;
    const auto read = read_directory(std::move(*fd), [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    if (!read) return read.error();
    return names;
}

Result<void> for_each_name(int dir, const std::function<bool(std::string_view)>& visit) {
    // The stream closes the descriptor it reads: it gets a second one,
    // which shares the offset, so that is set back to the start.
    auto reader = duplicate(dir);
    if (!reader) return reader.error();
    // The shared offset means that a walk also moves the position of `dir`, so walks over one
    // descriptor must not overlap.
    if (auto start = seek(reader->get(), 0, SEEK_SET); !start) return start.error();
    return read_directory(std::move(*reader), visit);
}

Result<Fd> change_notices() {
    const int fd = calls().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return last_error("inotify_init1");
    return Fd(fd);
}

Result<int> watch_changes(int notices, const std::string& path, std::uint32_t mask) {
    // Watching the same file again gives the same number and replaces its mask, unless IN_MASK_ADD
    // is in `mask`.
    const int watch = calls().inotify_add_watch(notices, path.c_str(), mask);
    if (watch < 0) return last_error("inotify_add_watch");
    return watch;
}

}  // namespace seq::sys
