// DOS-style file services over POSIX.
//
// Paths come from a typed name as typed_name.h reads it (the tools' file
// name check adds its rules first), parts separated by '/', relative to the
// current directory or absolute from the host root, or for the viewer
// straight from a user. Lookup is case-insensitive part by part: a part
// that exists exactly as written is used as it stands; otherwise the
// directory entry that matches it ignoring case. A folder part must find
// one such entry (two or more: not found); for the last part, among
// several that differ only in case, the first in byte order.
// The host's current directory itself is never looked up or changed.
//
// Every failure is a DosError, made from the error number that the
// system-call wrappers (platform/sys) give as a value.
// ENOENT of the file "File not found"; ENOENT or ENOTDIR of a directory
// "Path not found"; EEXIST "File already exists"; EROFS "Permission denied";
// EACCES/EPERM "Path/File access error"; ENOSPC/EDQUOT "Disk full";
// EMFILE/ENFILE "Too many files"; EXDEV "Rename across disks"; EIO "Device
// I/O error"; ENAMETOOLONG "Bad file name"; anything else the default that
// each operation names below.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dosfs/dos_error.h"
#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq::dosfs {

// The host path of an existing entry that `path` names ignoring case, or
// nothing. Directories and files alike.
std::optional<std::string> resolve(std::string_view path);

// Where a new entry `path` would go: its directory resolved ignoring case,
// its last part kept as given; path_not_found when the directory does not
// exist, bad_file_name when `path` ends in a separator. An entry that
// already has the name under any case comes with its status as the lookup
// found it (lstat: a link as itself), so that whoever acts on it next need
// not look at the name again.
struct ExistingEntry {
    std::string host_path;
    struct stat status{};
};
struct NewName {
    std::string host_path;                  // directory as found + last part
    std::optional<ExistingEntry> existing;  // an entry that already has the name under any case
    // The existing entry's path, else the new one: the entry to write.
    const std::string& entry_path() const { return existing ? existing->host_path : host_path; }
};
Result<NewName, DosError> resolve_new(std::string_view path);

// A file created (or cut to length 0) for writing, written through a buffer
// of 512 bytes. An existing one that is a link, no ordinary file, read-only
// or has more than one name (a hard link) is path_file_access_error and is
// kept as it is. Default error of create: too_many_files.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();  // closes, writing out the buffer; errors are lost here

    static constexpr std::size_t buffer_size = 512;

    DosError create(std::string_view path);
    // Disk full when the file takes fewer bytes than written.
    DosError write(std::string_view bytes);
    DosError close();
    bool is_open() const { return static_cast<bool>(fd_); }

private:
    DosError flush_buffer();
    sys::Fd fd_;
    std::string buffer_;
};

// What OutputFile::create() would say of the entry at host_path, looked at
// without opening or making anything: path_file_access_error for the
// entries it keeps as they are, none where it would create or cut.
DosError output_file_refusal(std::string_view host_path);

// What a run that renames frame after frame in one folder knows of the
// folder's names. Refusing a new name that exists under another case needs
// every entry equal to it ignoring case; found afresh that costs a read of
// the folder or a lookup of each case spelling, up to half a millisecond a
// frame in a large folder. The view reads the folder once and then follows
// every change to it, the run's own and any other program's, through the
// kernel's change notices (inotify), so it is never stale: a change made
// before a lookup shows in it. Where notices cannot be had (no inotify, a
// limit reached, the queue overflowed, the folder moved away) it does not
// answer, and lookups are made afresh.
class FolderView {
public:
    FolderView() = default;
    FolderView(const FolderView&) = delete;
    FolderView& operator=(const FolderView&) = delete;

    // The entries of `directory` (a host path) equal to `name` ignoring
    // case, in byte order; nothing when the view cannot answer.
    std::optional<std::vector<std::string>> twins(const std::string& directory, std::string_view name);

    // Counts up each time the folder is read afresh and each time it is
    // seen empty: what a caller learnt of the folder itself (its file
    // system, whether it folds case) holds while this stays the same.
    unsigned long generation() const { return generation_; }

private:
    bool follow(const std::string& directory);
    void read_notices();
    sys::Fd notices_;
    bool current_ = false;
    unsigned long generation_ = 0;
    std::size_t entry_count_ = 0;
    std::string directory_;
    std::unordered_map<std::string, std::vector<std::string>> by_folded_;  // upper-case form -> entries
};

// Renames, never replacing: renameat2(RENAME_NOREPLACE), or link + unlink
// where the file system lacks it. A target that exists under any case is
// file_already_exists, unless it is the very file being renamed (a change of
// case only). Missing source: file_not_found; missing directory:
// path_not_found. Default: illegal_function_call.
// Its cost does not grow with the folder's size (host_lookup.h); with a
// view of the new name's folder, a run of renames there reads it only once.
DosError rename_file(std::string_view old_path, std::string_view new_path, FolderView* view = nullptr);

// DOS wildcard matching of an 8.3 host name against an 8.3 pattern, name and
// extension apart: '?' matches one character (and at the end of a half also
// nothing), '*' fills the rest of its half. A host name that is not a valid
// 8.3 name never matches.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Find first / find next over the ordinary files of a directory: hidden
// (dot) files, directories and anything not a regular file are skipped.
class FileSearch {
public:
    // pattern: a path whose last part may hold wildcards.
    DosError first(std::string_view pattern);  // file_not_found when none
    DosError next();                           // file_not_found when no more
    const std::string& host_path() const { return host_path_; }
    const std::string& name() const { return name_; }

private:
    std::string directory_;
    std::string pattern_;
    std::vector<std::string> names_;
    std::size_t index_ = 0;
    std::string host_path_;
    std::string name_;
};

// The names of the ordinary files in `folder` (a path looked up ignoring
// case, part by part; empty for the current folder), in the folder's own
// order: hidden (dot) files (unless asked for), directories and anything
// not a regular file left out, a link counted as what it points to. One
// read of the folder and one status call a name. A folder that is not
// there is path_not_found.
enum class DotFiles { left_out, included };
DosError ordinary_file_names(std::string_view folder, std::vector<std::string>& names,
                             DotFiles dot_files = DotFiles::left_out);

// Erases every ordinary file matching the pattern: find first, erase, find
// next, ... No match: file_not_found. A file without its owner's write
// permission counts as read-only and is refused (path_file_access_error),
// even for root. Default: file_not_found.
DosError erase_matching(std::string_view pattern);

// Copies one file, and is the one place that decides whether it may: the
// source must be an ordinary file (opened without blocking, so a FIFO or a
// device is refused, never waited on); a target that is a directory or a
// link to one, or the source itself (by inode, however it is named), is
// refused; an existing target is replaced only with `replace`, and never
// when it is read-only (no owner write bit), root or not. The bytes go to a
// temporary file beside the target (copy_file_range, so reflinks where the
// file system has them) that gets the target's name only when whole, so a
// failed, interrupted or killed copy leaves no half file and nothing
// hidden (copy_temporary.h). `target` is where resolve_new found the name:
// the entry it found is looked at through the status it took, and a target
// that was not there is linked into place without a further look (the link
// itself refuses one that appeared meanwhile).
struct CopyOptions {
    bool replace = false;
    // Asked between chunks of the bytes; true gives the copy up, leaving
    // the target as it was.
    bool (*stop_requested)() = nullptr;
};
struct CopyResult {
    enum class End {
        copied,
        target_exists,     // kept: no leave to replace it
        target_read_only,  // kept: leave to replace, but it is read-only
        target_directory,  // a directory or a link to one: no frame to replace
        same_file,         // the target is the source
        source_not_file,   // a directory, a FIFO, a device
        stopped,           // stop_requested said so; the target as it was
        failed,            // `error` says why
    };
    End end = End::copied;
    DosError error = DosError::none;  // the cause, when failed
};
CopyResult copy_file(std::string_view source, const NewName& target, const CopyOptions& options);

// DOS's read-only attribute: a file without its owner's write permission.
// A link counts as what it points to; false when nothing is there.
bool is_read_only(std::string_view host_path);

// What a host path names, as copy and create must know it before they
// write: nothing, an ordinary file, a directory, a symbolic link to a
// directory, or something else (a FIFO, a device, a socket, a dangling
// link, a link to one of those).
enum class EntryKind { missing, ordinary_file, directory, link_to_directory, other };
EntryKind entry_kind(std::string_view host_path);

// True when the two host paths name the same file (device and inode).
bool same_file(std::string_view a, std::string_view b);

}  // namespace seq::dosfs
