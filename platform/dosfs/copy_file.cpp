#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dosfs/copy_temporary.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/dosfs/host_lookup.h"

namespace seq::dosfs {

namespace {

using detail::dos_error_from_errno;
using End = CopyResult::End;

constexpr DosError copy_default = DosError::device_io_error;

// Between two checks for a stop the kernel moves at most this much: a
// frame in one call, a huge file still stoppable within a moment.
constexpr std::size_t chunk = std::size_t{8} << 20;

// copy_bytes' own result for a copy given up at the caller's request.
constexpr int stopped = -1;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

CopyResult failure(DosError error) { return {End::failed, error}; }

int open_source(const std::string& path) {
    for (;;) {
        // Without blocking: a FIFO's open would wait for a writer for ever.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// Copies the rest of `in` to `out`: in the kernel where it can, through a
// buffer where the two files do not allow that. 0, `stopped`, or an errno.
int copy_bytes(int in, int out, bool (*stop_requested)()) {
    bool in_kernel = true;
    char buffer[65536];
    for (;;) {
        if (stop_requested && stop_requested()) return stopped;
        if (in_kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // Across file systems, or where they do not support it.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                in_kernel = false;
                continue;
            }
            return errno;
        }
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return errno;
            if (put == 0) return ENOSPC;
            done += put;
        }
    }
}

}  // namespace

bool is_read_only(std::string_view host_path) {
    struct stat st;
    return ::stat(std::string(host_path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

EntryKind entry_kind(std::string_view host_path) {
    const std::string path(host_path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return EntryKind::missing;
    if (S_ISDIR(st.st_mode)) return EntryKind::directory;
    if (S_ISREG(st.st_mode)) return EntryKind::ordinary_file;
    if (!S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) != 0) return EntryKind::other;
    if (S_ISDIR(st.st_mode)) return EntryKind::link_to_directory;
    return S_ISREG(st.st_mode) ? EntryKind::ordinary_file : EntryKind::other;
}

CopyResult copy_file(std::string_view source, std::string_view target, const CopyOptions& options) {
    const auto target_split = detail::split_last(target);
    if (target_split.last.empty()) return failure(DosError::bad_file_name);

    Descriptor in(open_source(std::string(source)));
    if (in.get() < 0) return failure(detail::last_dos_error(copy_default));
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return failure(detail::last_dos_error(copy_default));
    // Frames are files; a directory, a FIFO or a device (a never-ending
    // /dev/zero) is not copied.
    if (!S_ISREG(st.st_mode)) return failure(DosError::path_file_access_error);

    const std::string target_path(target);
    switch (entry_kind(target_path)) {
    case EntryKind::missing:
        break;
    case EntryKind::directory:
    case EntryKind::link_to_directory:
        return failure(options.replace ? DosError::path_file_access_error : DosError::file_already_exists);
    default:
        if (!options.replace) return failure(DosError::file_already_exists);
        if (is_read_only(target_path)) return {End::target_read_only, DosError::path_file_access_error};
    }

    const std::string directory(target_split.directory);
    detail::remove_abandoned(directory);
    // The copy keeps the source's permissions but stays writable by its
    // owner, so that it can be replaced or erased later like any frame.
    const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    detail::CopyTemporary temporary;
    if (const int e = temporary.create(directory, mode); e != 0)
        return failure(dos_error_from_errno(e, copy_default, detail::Subject::directory));

    const int e = copy_bytes(in.get(), temporary.fd(), options.stop_requested);
    if (e == stopped) return {End::stopped, DosError::none};
    if (e != 0) return failure(dos_error_from_errno(e, copy_default));

    // Looked at again just before the rename: made read-only meanwhile, it
    // is kept all the same.
    if (options.replace && is_read_only(target_path))
        return {End::target_read_only, DosError::path_file_access_error};
    if (const int error = temporary.put_in_place(target_path, options.replace); error != 0)
        return failure(dos_error_from_errno(error, copy_default));
    return {};
}

}  // namespace seq::dosfs
