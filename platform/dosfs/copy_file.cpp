#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/dosfs/copy_temporary.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/errno_mapping.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

using detail::dos_error_from;
using End = CopyResult::End;

constexpr DosError copy_default = DosError::device_io_error;

// Between two checks for a stop the kernel moves at most this much: a
// frame in one call, a huge file still stoppable within a moment.
constexpr std::size_t chunk = std::size_t{8} << 20;

CopyResult failure(DosError error) { return {End::failed, error}; }
CopyResult ended(End end) { return {end, DosError::none}; }

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How copy_bytes ends: the bytes copied, given up at the caller's request,
// or the system error of a failure.
struct BytesCopied {
    bool stopped = false;
    sys::Result<void> result;
};

// The kernel cannot copy between these two files in place: across file
// systems, or where they do not support it.
bool not_in_kernel(sys::Error error) {
    return error.is(EXDEV) || error.is(EINVAL) || error.is(ENOSYS) || error.is(EOPNOTSUPP);
}

// Copies the rest of `in` to `out`: in the kernel where it can, through a
// buffer where the two files do not allow that. A stop is looked for before
// the first bytes and then once a chunk has been moved since the last look:
// a frame, copied in one call and its end found by the next, is looked at
// once.
BytesCopied copy_bytes(int in, int out, bool (*stop_requested)()) {
    bool in_kernel = true;
    std::byte buffer[65536];
    std::size_t since_look = chunk;
    for (;;) {
        if (since_look >= chunk) {
            if (stop_requested && stop_requested()) return {true, {}};
            since_look = 0;
        }
        if (in_kernel) {
            const auto moved = sys::copy_file_range(in, out, chunk);
            if (moved && *moved > 0) {
                since_look += *moved;
                continue;
            }
            if (moved) return {};
            if (!not_in_kernel(moved.error())) return {false, moved.error()};
            in_kernel = false;
            continue;
        }
        const auto got = sys::read_some(in, buffer);
        if (!got) return {false, got.error()};
        if (*got == 0) return {};
        if (auto put = sys::write_all(out, std::span(buffer, *got)); !put) return {false, put};
        since_look += *got;
    }
}

// The source, open, with its status: an ordinary file, or the reason
// there is nothing to copy.
struct OpenSource {
    sys::Fd fd;
    struct stat status;
};
Result<OpenSource, CopyResult> open_source(std::string_view source) {
    // Without blocking: a FIFO's open would wait for a writer for ever.
    auto in = sys::open(std::string(source), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!in) return failure(dos_error_from(in.error(), copy_default));
    const auto status = sys::fstat(in->get());
    if (!status) return failure(dos_error_from(status.error(), copy_default));
    // Frames are files; a directory, a FIFO or a device (a never-ending
    // /dev/zero) is not copied.
    if (!S_ISREG(status->st_mode)) return ended(End::source_not_file);
    return OpenSource{std::move(*in), *status};
}

// Whether an existing target may be replaced, from its status as the
// lookup took it (a link as itself): nothing when it may, else why not. A
// link is judged by what it points to, and replaced as a link.
std::optional<End> refusal_of(const ExistingEntry& target, const struct stat& source, bool replace) {
    struct stat pointed = target.status;
    if (S_ISLNK(target.status.st_mode)) {
        const auto followed = sys::stat(target.host_path);
        // A dangling link, or one into a loop: a name with nothing behind it.
        if (!followed) return replace ? std::nullopt : std::optional(End::target_exists);
        pointed = *followed;
    }
    if (S_ISDIR(pointed.st_mode)) return End::target_directory;
    if (same_inode(pointed, source)) return End::same_file;
    if (!replace) return End::target_exists;
    if ((pointed.st_mode & S_IWUSR) == 0) return End::target_read_only;
    return std::nullopt;
}

// A target that was not there at the lookup and is now (EEXIST at the
// link): replaced where that is allowed, looked at now for the first time.
std::optional<End> refusal_of_newcomer(const std::string& target_path, const struct stat& source, bool replace) {
    if (!replace) return End::target_exists;
    const auto status = sys::lstat(target_path);
    if (!status) return std::nullopt;  // gone again: the replacing rename makes it
    return refusal_of({target_path, *status}, source, replace);
}

}  // namespace

bool is_read_only(std::string_view host_path) {
    const auto st = sys::stat(std::string(host_path));
    return st && (st->st_mode & S_IWUSR) == 0;
}

EntryKind entry_kind(std::string_view host_path) {
    const std::string path(host_path);
    const auto entry = sys::lstat(path);
    if (!entry) return EntryKind::missing;
    if (S_ISDIR(entry->st_mode)) return EntryKind::directory;
    if (S_ISREG(entry->st_mode)) return EntryKind::ordinary_file;
    if (!S_ISLNK(entry->st_mode)) return EntryKind::other;
    const auto pointed = sys::stat(path);
    if (!pointed) return EntryKind::other;
    if (S_ISDIR(pointed->st_mode)) return EntryKind::link_to_directory;
    return S_ISREG(pointed->st_mode) ? EntryKind::ordinary_file : EntryKind::other;
}

CopyResult copy_file(std::string_view source, const NewName& target, const CopyOptions& options) {
    const std::string& target_path = target.entry_path();
    const auto target_split = detail::split_last(target_path);
    if (target_split.last.empty()) return failure(DosError::bad_file_name);

    auto in = open_source(source);
    if (!in) return in.error();
    if (target.existing) {
        if (const auto refused = refusal_of(*target.existing, in->status, options.replace)) return ended(*refused);
    }

    // The copy keeps the source's permissions but stays writable by its
    // owner, so that it can be replaced or erased later like any frame.
    const mode_t mode = (in->status.st_mode & 0777) | S_IRUSR | S_IWUSR;
    detail::CopyTemporary temporary;
    if (const auto made = temporary.create(std::string(target_split.directory), mode); !made)
        return failure(dos_error_from(made.error(), copy_default, detail::Subject::directory));

    const BytesCopied copied = copy_bytes(in->fd.get(), temporary.fd(), options.stop_requested);
    if (copied.stopped) return ended(End::stopped);
    if (!copied.result) return failure(dos_error_from(copied.result.error(), copy_default));

    // A target being replaced is looked at again just before the rename:
    // made read-only meanwhile, it is kept all the same.
    const bool replacing = target.existing.has_value();
    if (replacing && is_read_only(target_path)) return ended(End::target_read_only);
    // A target that was not there is never replaced, leave or not: the
    // unnamed file then gets its name in one link, with no hidden name
    // between that a kill could leave behind. One that appeared since the
    // lookup is replaced as allowed, unless it is read-only or a folder.
    auto placed = temporary.put_in_place(target_path, replacing);
    if (!placed && placed.error().is(EEXIST) && !replacing) {
        if (const auto refused = refusal_of_newcomer(target_path, in->status, options.replace))
            return ended(*refused);
        placed = temporary.put_in_place(target_path, true);
    }
    if (!placed) return failure(dos_error_from(placed.error(), copy_default));
    return {};
}

}  // namespace seq::dosfs
