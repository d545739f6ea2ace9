#include "platform/board/server/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/random.h"

namespace seq {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::span<const std::byte> as_bytes(std::span<const std::uint8_t> bytes) { return std::as_bytes(bytes); }

}  // namespace

PictureFile::PictureFile(std::string path) : path_(std::move(path)), folder_(folder_of(path_)) {}

PictureFile::~PictureFile() {
    if (!displaced_.empty()) (void)sys::unlink(displaced_);
}

std::optional<std::string> PictureFile::replace(std::span<const std::uint8_t> bytes) {
    if (!displaced_.empty()) (void)sys::unlink(std::exchange(displaced_, {}));
    if (!next_) return replace_by_named_file(bytes);
    sys::Fd file = std::move(next_);
    // Written over the pages the file already has, then cut to this
    // picture's size when that differs. Until it is named, a failure
    // leaves nothing behind.
    sys::Result<void> done;
    if (auto at = sys::seek(file.get(), 0, SEEK_SET); !at) done = at.error();
    if (done) done = sys::write_all(file.get(), as_bytes(bytes));
    if (done && next_size_ != bytes.size()) done = sys::truncate(file.get(), bytes.size());
    if (!done) return "cannot write " + path_ + ": " + done.error().text();
    return name_and_put_in_place(std::move(file));
}

std::optional<std::string> PictureFile::name_and_put_in_place(sys::Fd file) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string made;
    sys::Result<void> named = sys::Error(EEXIST, "linkat");
    for (int attempt = 0; attempt < 100 && !named && named.error().is(EEXIST); ++attempt) {
        std::byte random[6];
        if (auto got = sys::random_bytes(random); !got) return "cannot name a file beside " + path_ + ": " + got.error().text();
        made = path_ + ".";
        for (const std::byte b : random) made += letters[std::to_integer<unsigned>(b) % (sizeof letters - 1)];
        named = sys::link_open_file(file.get(), made);
    }
    if (!named) return "cannot name a file beside " + path_ + ": " + named.error().text();
    return close_and_put_in_place(std::move(file), made);
}

std::optional<std::string> PictureFile::replace_by_named_file(std::span<const std::uint8_t> bytes) {
    // Made as readable as the user's other new files, which the creation
    // mask decides.
    auto made = sys::create_unique(path_ + ".", O_WRONLY, 0644);
    if (!made) return "cannot create a file beside " + path_ + ": " + made.error().text();
    if (sys::Result<void> written = sys::write_all(made->fd.get(), as_bytes(bytes)); !written) {
        (void)sys::unlink(made->path);
        return "cannot write " + path_ + ": " + written.error().text();
    }
    return close_and_put_in_place(std::move(made->fd), made->path);
}

std::optional<std::string> PictureFile::close_and_put_in_place(sys::Fd file, const std::string& made) {
    // A failed close can be a delayed write error: the file is not whole.
    sys::Result<void> done = file.close();
    if (done) done = put_in_place(made);
    if (done) return std::nullopt;
    (void)sys::unlink(made);
    return "cannot write " + path_ + ": " + done.error().text();
}

// Over an older regular file the two swap places, and the older one, now
// under the temporary name, waits for prepare_next to remove it: a plain
// rename over a file makes ext4 start writing the new one out at once
// (about 1 ms a megabyte here, against 0.15 ms for the swap). Anything
// else at the path, or a file system without the swap, gets the plain
// rename.
sys::Result<void> PictureFile::put_in_place(const std::string& made) {
    const auto there = sys::lstat(path_);
    if (there && S_ISREG(there->st_mode) && sys::rename_exchange(made, path_)) {
        displaced_ = made;
        return {};
    }
    return sys::rename(made, path_);
}

bool PictureFile::write_ahead(std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (!next_) return false;
    const auto at = sys::seek(next_.get(), static_cast<std::int64_t>(offset), SEEK_SET);
    if (at && sys::write_all(next_.get(), as_bytes(bytes))) return true;
    next_.reset();
    return false;
}

std::optional<std::string> PictureFile::put_ready_in_place(std::size_t size) {
    if (!displaced_.empty()) (void)sys::unlink(std::exchange(displaced_, {}));
    sys::Fd file = std::move(next_);
    if (next_size_ != size)
        if (sys::Result<void> cut = sys::truncate(file.get(), size); !cut)
            return "cannot write " + path_ + ": " + cut.error().text();
    return name_and_put_in_place(std::move(file));
}

void PictureFile::use_ready(sys::Fd file, std::size_t size) {
    next_ = std::move(file);
    next_size_ = size;
}

sys::Fd PictureFile::make_ready(const std::string& folder, std::size_t size) {
    auto unnamed = sys::open_unnamed(folder, O_RDWR, 0644);
    if (!unnamed) return {};
    static constexpr std::size_t block = 64 * 1024;
    const std::vector<std::uint8_t> zeros(std::min(size, block), 0);
    for (std::size_t left = size; left > 0;) {
        const std::size_t now = std::min(left, zeros.size());
        if (!sys::write_all(unnamed->get(), as_bytes(std::span(zeros).first(now)))) return {};
        left -= now;
    }
    return std::move(*unnamed);
}

}  // namespace seq
