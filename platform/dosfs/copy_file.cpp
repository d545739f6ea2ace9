#include <fcntl.h>
#include <sys/stat.h>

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
// buffer where the two files do not allow that.
BytesCopied copy_bytes(int in, int out, bool (*stop_requested)()) {
    bool in_kernel = true;
    std::byte buffer[65536];
    for (;;) {
        if (stop_requested && stop_requested()) return {true, {}};
        if (in_kernel) {
            const auto moved = sys::copy_file_range(in, out, chunk);
            if (moved && *moved > 0) continue;
            if (moved) return {};
            if (!not_in_kernel(moved.error())) return {false, moved.error()};
            in_kernel = false;
            continue;
        }
        const auto got = sys::read_some(in, buffer);
        if (!got) return {false, got.error()};
        if (*got == 0) return {};
        if (auto put = sys::write_all(out, std::span(buffer, *got)); !put) return {false, put};
    }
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

CopyResult copy_file(std::string_view source, std::string_view target, const CopyOptions& options) {
    const auto target_split = detail::split_last(target);
    if (target_split.last.empty()) return failure(DosError::bad_file_name);

    // Without blocking: a FIFO's open would wait for a writer for ever.
    const auto in = sys::open(std::string(source), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!in) return failure(dos_error_from(in.error(), copy_default));
    const auto source_stat = sys::fstat(in->get());
    if (!source_stat) return failure(dos_error_from(source_stat.error(), copy_default));
    const struct stat& st = *source_stat;
    // Frames are files; a directory, a FIFO or a device (a never-ending
    // /dev/zero) is not copied.
    if (!S_ISREG(st.st_mode)) return failure(DosError::path_file_access_error);

    const std::string target_path(target);
    const EntryKind target_kind = entry_kind(target_path);
    switch (target_kind) {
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
    if (const auto made = temporary.create(directory, mode); !made)
        return failure(dos_error_from(made.error(), copy_default, detail::Subject::directory));

    const BytesCopied copied = copy_bytes(in->get(), temporary.fd(), options.stop_requested);
    if (copied.stopped) return {End::stopped, DosError::none};
    if (!copied.result) return failure(dos_error_from(copied.result.error(), copy_default));

    // Looked at again just before the rename: made read-only meanwhile, it
    // is kept all the same.
    if (options.replace && is_read_only(target_path))
        return {End::target_read_only, DosError::path_file_access_error};
    // A target that is not there is never replaced, leave or not: the
    // unnamed file then gets its name in one link, with no hidden name
    // between that a kill could leave behind. One that appeared since the
    // checks is replaced as allowed, unless it is read-only.
    const bool target_there = target_kind != EntryKind::missing;
    auto placed = temporary.put_in_place(target_path, options.replace && target_there);
    if (!placed && placed.error().is(EEXIST) && options.replace && !target_there) {
        if (is_read_only(target_path)) return {End::target_read_only, DosError::path_file_access_error};
        placed = temporary.put_in_place(target_path, true);
    }
    if (!placed) return failure(dos_error_from(placed.error(), copy_default));
    return {};
}

}  // namespace seq::dosfs
