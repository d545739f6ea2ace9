#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

using detail::dos_error_from;

namespace {

constexpr DosError create_default = DosError::too_many_files;
constexpr DosError write_default = DosError::device_io_error;

// Only an ordinary file is a list, one without its owner's write
// permission is read-only for root as well, and one with a second name
// (a hard link) is another file too, a frame perhaps, that the list
// would overwrite.
bool refused_as_output(const struct stat& st) {
    return !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || st.st_nlink > 1;
}

}  // namespace

DosError output_file_refusal(std::string_view host_path) {
    // The link itself: create() opens nothing through one.
    const auto st = sys::lstat(std::string(host_path));
    if (!st) return DosError::none;
    return refused_as_output(*st) ? DosError::path_file_access_error : DosError::none;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::move(other.fd_)), buffer_(std::move(other.buffer_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = std::move(other.fd_);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

DosError OutputFile::create(std::string_view path) {
    if (is_open()) {
        if (DosError error = close(); failed(error)) return error;
    }
    const auto target = resolve_new(path);
    if (!target) return target.error();
    // An entry that exists under another case is the file DOS would have
    // opened: it is cut to length 0 rather than joined by a twin.
    const std::string& host = target->entry_path();
    // Not through a link (a planted one would have us write elsewhere),
    // and without blocking: a FIFO's open would wait for a reader.
    auto file = sys::open(host, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (!file) {
        // ELOOP: a link stands there; ENXIO: a FIFO without a reader.
        if (file.error().is(ELOOP) || file.error().is(ENXIO)) return DosError::path_file_access_error;
        return dos_error_from(file.error(), create_default);
    }
    // All are looked at before anything is cut.
    const auto st = sys::fstat(file->get());
    if (!st) return dos_error_from(st.error(), create_default);
    if (refused_as_output(*st)) return DosError::path_file_access_error;
    if (const auto cut = sys::truncate(file->get(), 0); !cut) return dos_error_from(cut.error(), create_default);
    fd_ = std::move(*file);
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
    // A write that takes nothing is a full disk (sys::write_all says so).
    const auto written = sys::write_all(fd_.get(), buffer_);
    // What the disk did not take is given up: the bytes before it stay in the
    // file, and closing after the error must not report it a second time.
    buffer_.clear();
    return written ? DosError::none : dos_error_from(written.error(), write_default);
}

DosError OutputFile::close() {
    if (!is_open()) return DosError::none;
    DosError result = flush_buffer();
    // Its error (a delayed write failure) counts unless the flush failed
    // already.
    if (const auto closed = fd_.close(); !closed && !failed(result))
        result = dos_error_from(closed.error(), write_default);
    return result;
}

}  // namespace seq::dosfs
