#include "viewer/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/dosfs/dosfs.h"

namespace seq {

namespace {

// O_NONBLOCK so that naming a FIFO cannot hang the viewer before the file
// type is known; it changes nothing for a regular file.
// The descriptor of a regular file opened for reading, or -1.
int open_regular_file(const std::string& path, std::uint64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

bool exists_as_given(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<ImageFile> ImageFile::open(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string path(name);
    if (!exists_as_given(path)) {
        std::optional<std::string> found = dosfs::resolve(name);
        if (!found) return std::nullopt;
        path = std::move(*found);
    }
    std::uint64_t size = 0;
    int fd = open_regular_file(path, size);
    if (fd < 0) return std::nullopt;
    return ImageFile(fd, size);
}

ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

ImageFile::~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t ImageFile::read(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        ssize_t got = ::read(fd_, into.data() + done, into.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool ImageFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool ImageFile::skip(std::uint64_t count) {
    if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::lseek(fd_, static_cast<off_t>(count), SEEK_CUR) >= 0;
}

std::size_t MemoryReader::read(std::span<std::uint8_t> into) {
    if (at_ >= bytes_.size()) return 0;
    const auto at = static_cast<std::size_t>(at_);
    const std::size_t n = std::min(into.size(), bytes_.size() - at);
    if (n > 0) std::memcpy(into.data(), bytes_.data() + at, n);
    at_ += n;
    return n;
}

// The same bounds as a file's: any offset a file position can hold.
bool MemoryReader::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    at_ = offset;
    return true;
}

bool MemoryReader::skip(std::uint64_t count) {
    if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - at_) return false;
    at_ += count;
    return true;
}

}  // namespace seq
