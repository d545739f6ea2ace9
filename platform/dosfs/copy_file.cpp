#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/dosfs/move_noreplace.h"

namespace seq::dosfs {

namespace {

using detail::last_dos_error;

constexpr DosError copy_default = DosError::device_io_error;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a delayed write error is still seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 || errno == EINTR ? 0 : -1;
    }

private:
    int fd_;
};

// The temporary file beside the target: a dot file, so that no search for
// frames ever sees a half copy, with a name nobody else has taken.
struct TemporaryFile {
    std::string path;
    int fd = -1;
};

TemporaryFile create_temporary(std::string_view target, mode_t mode) {
    const auto split = detail::split_last(target);
    // Long host names are cut so that the temporary name stays a legal one.
    const std::string_view base = split.last.substr(0, 64);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%lx.%x.tmp", static_cast<long>(::getpid()),
                      static_cast<unsigned long>(now.tv_nsec), attempt);
        std::string name = ".";
        name += base;
        name += suffix;
        std::string path = detail::join_path(split.directory, name);
        // The mode goes through the umask, as any new file's does.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return {std::move(path), fd};
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

// Copies the rest of `in` to `out`: in the kernel where it can, byte by byte
// through a buffer where the two files do not allow that.
int copy_bytes(int in, int out) {
    bool in_kernel = true;
    char buffer[65536];
    for (;;) {
        if (in_kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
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

DosError copy_file(std::string_view source, std::string_view target, bool replace) {
    const auto target_split = detail::split_last(target);
    if (target_split.last.empty()) return DosError::bad_file_name;

    Descriptor in(::open(std::string(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return last_dos_error(copy_default);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return last_dos_error(copy_default);
    // Frames are files; a directory or a device (a never-ending /dev/zero)
    // is not copied.
    if (!S_ISREG(st.st_mode)) return DosError::path_file_access_error;

    const std::string target_path(target);
    if (!replace) {
        struct stat existing;
        if (::lstat(target_path.c_str(), &existing) == 0) return DosError::file_already_exists;
    }

    // The copy keeps the source's permissions but stays writable by its
    // owner, so that it can be replaced or erased later like any frame.
    const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    TemporaryFile temporary = create_temporary(target, mode);
    if (temporary.fd < 0) return last_dos_error(copy_default, detail::Subject::directory);
    Descriptor out(temporary.fd);

    auto give_up = [&](DosError error) {
        (void)::unlink(temporary.path.c_str());
        return error;
    };

    if (const int e = copy_bytes(in.get(), out.get()); e != 0)
        return give_up(detail::dos_error_from_errno(e, copy_default));
    if (out.close() != 0) return give_up(last_dos_error(copy_default));

    if (replace) {
        if (std::rename(temporary.path.c_str(), target_path.c_str()) != 0)
            return give_up(last_dos_error(copy_default));
        return DosError::none;
    }
    if (const int e = detail::move_noreplace(temporary.path, target_path); e != 0)
        return give_up(detail::dos_error_from_errno(e, copy_default));
    return DosError::none;
}

}  // namespace seq::dosfs
