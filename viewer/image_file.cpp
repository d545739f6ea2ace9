#include "viewer/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_path.h"
#include "platform/dosfs/dos_case.h"
#include "platform/sys/files.h"

namespace seq {

namespace {

// Any offset a file position can hold.
constexpr std::uint64_t largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

std::optional<ImageFile> ImageFile::open(std::string_view name) { return std::move(open_explained(name).file); }

ImageOpening ImageFile::open_explained(std::string_view name) {
    constexpr std::string_view missing = "no such file";
    if (name.empty() || name.find('\0') != std::string_view::npos) return {std::nullopt, std::string(missing)};
    std::string path(name);
    if (!sys::stat(path)) {
        // Frames are named in upper case ("ABCD0007.TGA" for "ABCD0007"
        // completed to ".tga"): that spelling, the first in byte order of
        // all its case spellings, is tried with one look before the whole
        // folder is searched, which in a folder of thousands of frames
        // costs far more.
        const auto split = dosfs::split_last(path);
        std::string upper = dosfs::join_path(split.directory, dosfs::dos_upper(split.last));
        if (upper != path && sys::stat(upper)) {
            path = std::move(upper);
        } else {
            std::optional<std::string> found = dosfs::resolve(name);
            if (!found) return {std::nullopt, std::string(missing)};
            path = std::move(*found);
        }
    }
    // O_NONBLOCK so that naming a FIFO cannot hang the viewer before the
    // file type is known; it changes nothing for a regular file.
    auto fd = sys::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (!fd) return {std::nullopt, fd.error().is(ENOENT) ? std::string(missing) : fd.error().text()};
    const auto info = sys::fstat(fd->get());
    if (!info) return {std::nullopt, info.error().text()};
    if (!S_ISREG(info->st_mode)) return {std::nullopt, "not an ordinary file"};
    return {ImageFile(std::move(*fd), static_cast<std::uint64_t>(info->st_size), std::move(path)), {}};
}

// A read error ends the data as the end of the file does: the bytes read
// before it are kept, and the caller puts zeros where the rest would have
// gone. So this loop, unlike sys::read_full, keeps its count on an error.
// Nothing more is read until the next seek: bytes from beyond a bad spot
// would land where the bytes before them belong.
std::size_t ImageFile::read(std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size() && !stopped_) {
        const auto got = sys::read_some(fd_.get(), std::as_writable_bytes(into.subspan(done)));
        if (!got) {
            read_error_ = got.error();
            stopped_ = true;
        }
        if (!got || *got == 0) break;
        done += *got;
    }
    return done;
}

bool ImageFile::seek(std::uint64_t offset) {
    if (offset > largest_offset) return false;
    if (!sys::seek(fd_.get(), static_cast<std::int64_t>(offset), SEEK_SET)) return false;
    stopped_ = false;
    return true;
}

bool ImageFile::skip(std::uint64_t count) {
    if (count > largest_offset) return false;
    return sys::seek(fd_.get(), static_cast<std::int64_t>(count), SEEK_CUR).ok();
}

std::size_t MemoryReader::read(std::span<std::uint8_t> into) {
    if (at_ >= bytes_.size()) return 0;
    const auto at = static_cast<std::size_t>(at_);
    const std::size_t n = std::min(into.size(), bytes_.size() - at);
    if (n > 0) std::memcpy(into.data(), bytes_.data() + at, n);
    at_ += n;
    return n;
}

bool MemoryReader::seek(std::uint64_t offset) {
    if (offset > largest_offset) return false;
    at_ = offset;
    return true;
}

bool MemoryReader::skip(std::uint64_t count) {
    if (count > largest_offset - at_) return false;
    at_ += count;
    return true;
}

}  // namespace seq
