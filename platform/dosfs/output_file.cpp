#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"

namespace seq::dosfs {

using detail::last_dos_error;

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

DosError OutputFile::create(std::string_view path) {
    if (is_open()) {
        if (DosError error = close(); failed(error)) return error;
    }
    DosError error = DosError::none;
    auto target = resolve_new(path, &error);
    if (!target) return error;
    // An entry that exists under another case is the file DOS would have
    // opened: it is cut to length 0 rather than joined by a twin.
    const std::string& host = target->existing ? *target->existing : target->host_path;
    int fd;
    do {
        // Not through a link (a planted one would have us write elsewhere),
        // and without blocking: a FIFO's open would wait for a reader.
        fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a link stands there; ENXIO: a FIFO without a reader.
        if (errno == ELOOP || errno == ENXIO) return DosError::path_file_access_error;
        return last_dos_error(DosError::too_many_files);
    }
    // Only an ordinary file is a list, and one without its owner's write
    // permission is read-only for root as well. Both are looked at before
    // anything is cut.
    struct stat st;
    DosError refused = DosError::none;
    if (::fstat(fd, &st) != 0)
        refused = last_dos_error(DosError::too_many_files);
    else if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
        refused = DosError::path_file_access_error;
    else if (::ftruncate(fd, 0) != 0)
        refused = last_dos_error(DosError::too_many_files);
    if (failed(refused)) {
        ::close(fd);
        return refused;
    }
    fd_ = fd;
    buffer_.clear();
    buffer_.reserve(buffer_size);
    return DosError::none;
}

DosError OutputFile::write(std::string_view bytes) {
    if (!is_open()) return DosError::illegal_function_call;
    while (!bytes.empty()) {
        const std::size_t room = buffer_size - buffer_.size();
        const std::size_t take = bytes.size() < room ? bytes.size() : room;
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (buffer_.size() == buffer_size) {
            if (DosError error = flush_buffer(); failed(error)) return error;
        }
    }
    return DosError::none;
}

DosError OutputFile::flush_buffer() {
    std::string_view rest = buffer_;
    DosError result = DosError::none;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = last_dos_error(DosError::device_io_error);
            break;
        }
        if (n == 0) {
            result = DosError::disk_full;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // What the disk did not take is given up: the bytes before it stay in the
    // file, and closing after the error must not report it a second time.
    buffer_.clear();
    return result;
}

DosError OutputFile::close() {
    if (!is_open()) return DosError::none;
    DosError result = flush_buffer();
    const int fd = std::exchange(fd_, -1);
    // Linux releases the descriptor even when close fails, so it is never
    // retried; its error (a delayed write failure) still counts.
    if (::close(fd) != 0 && errno != EINTR && !failed(result))
        result = last_dos_error(DosError::device_io_error);
    return result;
}

}  // namespace seq::dosfs
