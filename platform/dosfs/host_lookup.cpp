#include "platform/dosfs/host_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/followed_folders.h"
#include "platform/sys/files.h"

namespace seq::dosfs::detail {

namespace {

bool is_separator(char c) { return c == '/'; }


bool exists_as_written(const std::string& host_path) { return sys::lstat(host_path).ok(); }

bool is_directory(const std::string& host_path) {
    const auto st = sys::stat(host_path);
    return st && S_ISDIR(st->st_mode);
}

}  // namespace

std::vector<std::string> directory_entries(const std::string& directory) {
    auto names = sys::directory_names(directory);
    return names ? std::move(*names) : std::vector<std::string>{};
}

namespace {

// File systems whose lookups ignore case in every folder.
constexpr unsigned long vfat_magic = 0x4d44, exfat_magic = 0x2011bab0, cifs_magic = 0xff534d42,
                        smb2_magic = 0xfe534d42, smb_magic = 0x517b;
// File systems where a folder may be made to ignore case (FS_CASEFOLD_FL).
constexpr unsigned long ext4_magic = 0xef53, f2fs_magic = 0xf2f52010, tmpfs_magic = 0x01021994;
constexpr unsigned casefold_flag = 0x40000000;

// Every name longer than this in letters is searched for by reading the
// folder: 2^11 spellings cover any 8.3 name.
constexpr unsigned most_spelled_letters = 11;

// Measured on ext4 and tmpfs, for names looked up for the first time (a
// frame's new name always is): a lookup of a missing name costs about 4 us
// on ext4 (it scans a directory block) and 1.5 us on tmpfs; reading costs
// about 0.28 us an entry of about 37 bytes of directory on ext4, 0.18 us
// an entry of 20 bytes on tmpfs. So one spelling is worth reading this
// many bytes of directory.
constexpr long long ext4_bytes_per_lookup = 512;
constexpr long long tmpfs_bytes_per_lookup = 160;

unsigned letters_in(std::string_view name) {
    unsigned n = 0;
    for (char c : name) n += is_dos_letter(c);
    return n;
}

// The folder open for lookups relative to it; no descriptor when it cannot
// be opened.
sys::Fd open_directory(const std::string& directory) {
    auto fd = sys::open(directory_for_call(directory), O_RDONLY | O_DIRECTORY);
    return fd ? std::move(*fd) : sys::Fd();
}

bool folds_case_itself(int dir_fd, unsigned long type) {
    if (type == vfat_magic || type == exfat_magic || type == cifs_magic || type == smb2_magic ||
        type == smb_magic)
        return true;
    if (type != ext4_magic && type != f2fs_magic && type != tmpfs_magic) return false;
    const auto flags = sys::inode_flags(dir_fd);
    return flags && (*flags & casefold_flag) != 0;
}

// Local file systems, where the kernel's change notices report every change
// to a folder. On a network file system (NFS, FUSE mounts, 9p, ...) they
// miss what other machines change, so a view of such a folder could be
// stale: its lookups are made afresh.
bool notices_see_every_change(unsigned long type) {
    constexpr unsigned long local[] = {ext4_magic, f2fs_magic, tmpfs_magic, 0x58465342 /* xfs */,
                                       0x9123683e /* btrfs */, 0x794c7630 /* overlayfs */};
    return std::find(std::begin(local), std::end(local), type) != std::end(local);
}

unsigned long file_system_type(int dir_fd) {
    const auto fs = sys::fstatfs(dir_fd);
    return fs ? static_cast<unsigned long>(fs->f_type) : 0;
}

TwinSearch choose_search(int dir_fd, std::string_view name) {
    const unsigned long type = file_system_type(dir_fd);
    if (folds_case_itself(dir_fd, type)) return TwinSearch::none_needed;
    const unsigned letters = letters_in(name);
    if (letters > most_spelled_letters) return TwinSearch::folder_read;
    const auto st = sys::fstat(dir_fd);
    if (!st) return TwinSearch::folder_read;
    const long long spellings = 1LL << letters;
    const long long bytes_per_lookup = type == tmpfs_magic ? tmpfs_bytes_per_lookup : ext4_bytes_per_lookup;
    return spellings * bytes_per_lookup < st->st_size ? TwinSearch::spellings : TwinSearch::folder_read;
}

bool exists_in(int dir_fd, const std::string& name) {
    return sys::stat_at(dir_fd, name, AT_SYMLINK_NOFOLLOW).ok();
}

// Calls `visit` with every entry of the folder that equals `name` ignoring
// case, in byte order when `search` is spellings, until it answers false.
// Upper case sorts before lower case, so counting up with the first
// letter's bit highest and 0 for upper case walks the spellings in byte
// order.
template <class Visit>
void for_each_twin(int dir_fd, TwinSearch search, std::string_view name, Visit visit) {
    if (search == TwinSearch::spellings) {
        std::string spelling(name);
        std::vector<std::size_t> letter_at;
        for (std::size_t i = 0; i < spelling.size(); ++i)
            if (is_dos_letter(spelling[i])) letter_at.push_back(i);
        const std::uint32_t count = std::uint32_t{1} << letter_at.size();
        for (std::uint32_t bits = 0; bits < count; ++bits) {
            for (std::size_t k = 0; k < letter_at.size(); ++k) {
                const bool lower = (bits >> (letter_at.size() - 1 - k)) & 1;
                char& c = spelling[letter_at[k]];
                c = lower ? dos_lower(c) : dos_upper(c);
            }
            if (exists_in(dir_fd, spelling) && !visit(std::string_view(spelling))) return;
        }
        return;
    }
    (void)sys::for_each_name(dir_fd, [&](std::string_view entry) {
        return !equal_ignoring_case(entry, name) || visit(entry);
    });
}

}  // namespace

TwinSearch twin_search(const std::string& directory, std::string_view name) {
    const sys::Fd dir = open_directory(directory);
    return dir ? choose_search(dir.get(), name) : TwinSearch::folder_read;
}

std::optional<FolderFacts> folder_facts(const std::string& directory) {
    const sys::Fd dir = open_directory(directory);
    if (!dir) return std::nullopt;
    const auto st = sys::fstat(dir.get());
    if (!st) return std::nullopt;
    const unsigned long type = file_system_type(dir.get());
    return FolderFacts{folds_case_itself(dir.get(), type), notices_see_every_change(type), st->st_dev, st->st_ino};
}

namespace {

// What the followed folder `directory` says of `name`: the name as it is
// written, another entry equal to it ignoring case (the first in byte
// order), or none; nothing when the lookup is to be made afresh. Where the
// folder finds every spelling itself, the name as written is all there is
// to look up.
struct FollowedFind {
    bool look_as_written = false;
    std::optional<std::string> entry;
};
std::optional<FollowedFind> find_in_followed(const std::string& directory, std::string_view name) {
    FollowedFolders* followed = FollowedFolders::current();
    if (!followed) return std::nullopt;
    const auto answer = followed->look_up(directory, name);
    if (!answer) return std::nullopt;
    if (answer->folds_case) return FollowedFind{true, std::nullopt};
    const auto& twins = answer->twins;
    if (std::find(twins.begin(), twins.end(), name) != twins.end()) return FollowedFind{false, std::string(name)};
    if (twins.empty()) return FollowedFind{};
    return FollowedFind{false, twins.front()};
}

}  // namespace

namespace {

// The first in byte order of the entries of `directory` that equal `name`
// ignoring case, `name` itself not being there as written.
std::optional<std::string> first_twin(const std::string& directory, std::string_view name) {
    const sys::Fd dir = open_directory(directory);
    if (!dir) return std::nullopt;
    const TwinSearch search = choose_search(dir.get(), name);
    if (search == TwinSearch::none_needed) return std::nullopt;
    std::optional<std::string> best;
    for_each_twin(dir.get(), search, name, [&](std::string_view candidate) {
        if (!best || candidate < std::string_view(*best)) best = std::string(candidate);
        return search != TwinSearch::spellings;  // the first spelling found is the first in byte order
    });
    if (!best) return std::nullopt;
    return join_path(directory, *best);
}

}  // namespace

std::optional<std::string> find_entry(const std::string& directory, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string exact = join_path(directory, name);
    if (name == "." || name == "..") return exact;
    // A current view knows the folder's entries as well as a lookup would.
    if (const auto followed = find_in_followed(directory, name)) {
        if (followed->look_as_written) return exists_as_written(exact) ? std::optional(std::move(exact)) : std::nullopt;
        if (!followed->entry) return std::nullopt;
        return join_path(directory, *followed->entry);
    }
    if (exists_as_written(exact)) return exact;
    return first_twin(directory, name);
}

std::optional<ExistingEntry> find_existing(const std::string& directory, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string exact = join_path(directory, name);
    if (name != "." && name != "..") {
        if (const auto followed = find_in_followed(directory, name)) {
            if (!followed->look_as_written && !followed->entry) return std::nullopt;
            std::string path = followed->look_as_written ? std::move(exact) : join_path(directory, *followed->entry);
            const auto st = sys::lstat(path);
            if (!st) return std::nullopt;  // gone since the notices were read
            return ExistingEntry{std::move(path), *st};
        }
    }
    if (const auto st = sys::lstat(exact)) return ExistingEntry{std::move(exact), *st};
    if (name == "." || name == "..") return std::nullopt;
    auto twin = first_twin(directory, name);
    if (!twin) return std::nullopt;
    const auto st = sys::lstat(*twin);
    if (!st) return std::nullopt;  // gone since the folder was read
    return ExistingEntry{std::move(*twin), *st};
}

std::optional<std::string> find_folder(const std::string& directory, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string exact = join_path(directory, name);
    if (name == "." || name == ".." || exists_as_written(exact)) return exact;

    const sys::Fd dir = open_directory(directory);
    if (!dir) return std::nullopt;
    const TwinSearch search = choose_search(dir.get(), name);
    if (search == TwinSearch::none_needed) return std::nullopt;
    // Two twins and no exact spelling: which one the user meant is not
    // known, and a guess could send a run into a folder they did not name.
    std::optional<std::string> only;
    bool several = false;
    for_each_twin(dir.get(), search, name, [&](std::string_view candidate) {
        several = only.has_value();
        only = std::string(candidate);
        return !several;
    });
    if (!only || several) return std::nullopt;
    return join_path(directory, *only);
}

bool no_twin_but(const std::string& directory, std::string_view name, std::string_view itself) {
    const sys::Fd dir = open_directory(directory);
    if (!dir) return false;
    const TwinSearch search = choose_search(dir.get(), name);
    if (search == TwinSearch::none_needed) {
        // One entry answers to every spelling: it must be the file itself.
        const auto found = sys::stat_at(dir.get(), std::string(name), AT_SYMLINK_NOFOLLOW);
        if (!found) return true;
        const auto own = sys::stat_at(dir.get(), std::string(itself), AT_SYMLINK_NOFOLLOW);
        return own && found->st_dev == own->st_dev && found->st_ino == own->st_ino;
    }
    bool alone = true;
    for_each_twin(dir.get(), search, name, [&](std::string_view candidate) {
        alone = candidate == itself;
        return alone;
    });
    return alone;
}

Result<std::string, DosError> resolve_directory(std::string_view directory_path) {
    std::string current;
    std::string_view rest = directory_path;
    if (!rest.empty() && is_separator(rest.front())) {
        current = "/";
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty()) continue;
        auto found = find_folder(current, part);
        if (!found || !is_directory(*found)) return DosError::path_not_found;
        current = std::move(*found);
    }
    return current;
}

}  // namespace seq::dosfs::detail

namespace seq::dosfs {

std::optional<std::string> resolve(std::string_view path) {
    const auto split = detail::split_last(path);
    auto directory = detail::resolve_directory(split.directory);
    if (!directory) return std::nullopt;
    if (split.last.empty()) {
        // "FRAMES/" names the directory itself; an empty path names nothing.
        if (path.empty()) return std::nullopt;
        return std::move(*directory);
    }
    return detail::find_entry(*directory, split.last);
}

Result<NewName, DosError> resolve_new(std::string_view path) {
    const auto split = detail::split_last(path);
    if (split.last.empty()) return DosError::bad_file_name;
    auto directory = detail::resolve_directory(split.directory);
    if (!directory) return directory.error();
    NewName result;
    result.host_path = detail::join_path(*directory, split.last);
    result.existing = detail::find_existing(*directory, split.last);
    return result;
}

bool same_file(std::string_view a, std::string_view b) {
    const auto sa = sys::stat(std::string(a));
    if (!sa) return false;
    const auto sb = sys::stat(std::string(b));
    return sb && sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
}

}  // namespace seq::dosfs
