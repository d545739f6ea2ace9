// Case-insensitive lookup of DOS-style paths on the host file system.
//
// A directory string "" stands for the current directory and "/" for the
// host root; join_path builds host paths from them, directory_for_call
// gives the name to hand to a system call.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dos_error.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_path.h"

namespace seq::dosfs::detail {

using dosfs::PathSplit;
using dosfs::split_last;
using dosfs::join_path;
using dosfs::directory_for_call;

// The names in `directory` (host path), "." and ".." left out. Empty when it
// cannot be read.
std::vector<std::string> directory_entries(const std::string& directory);

// How the names of a folder that differ from a name only in case are found.
// A plain name has few case spellings, each of which can be looked up
// directly (about 4 us on ext4 for a name not looked up before, 128
// spellings for a frame name); reading the folder costs in proportion to
// its size (about 0.28 us an entry). Whichever is cheaper for the folder at
// hand is taken, judged from the directory's own size in bytes, and
// neither where the folder folds case itself (vfat, exfat, SMB shares, a
// case-folding ext4, f2fs or tmpfs folder): there the kernel's lookup of
// one spelling already finds every other. Nothing is kept between calls.
enum class TwinSearch { none_needed, spellings, folder_read };
TwinSearch twin_search(const std::string& directory, std::string_view name);

// What the lookups in a folder go by, read from the folder itself: whether
// it finds every case spelling of a name itself (none_needed above),
// whether the kernel's change notices report every change to it (a local
// file system; on a network one they miss other machines' changes), and
// which folder it is. Nothing when it cannot be opened.
struct FolderFacts {
    bool folds_case = false;
    bool notices_see_every_change = false;
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<FolderFacts> folder_facts(const std::string& directory);

// The entry of `directory` that `name` denotes: the name itself when it
// exists as written, else the first in byte order of the entries equal to it
// ignoring case. Gives the full host path.
std::optional<std::string> find_entry(const std::string& directory, std::string_view name);

// The folder entry of `directory` that a typed folder part `name` denotes:
// the name itself when it exists as written, else the one entry equal to it
// ignoring case; nothing when there is none or more than one.
std::optional<std::string> find_folder(const std::string& directory, std::string_view name);

// True when no entry of `directory` other than `itself` (a name in it)
// equals `name` ignoring case.
bool no_twin_but(const std::string& directory, std::string_view name, std::string_view itself);

// The entry `name` of `directory` as find_entry finds it, with its status
// (lstat, a link as itself) from the lookup's own look at it.
std::optional<dosfs::ExistingEntry> find_existing(const std::string& directory, std::string_view name);

// Every part of `directory_path` looked up in turn (find_folder); each must
// be a directory. The host directory, or path_not_found.
Result<std::string, DosError> resolve_directory(std::string_view directory_path);

}  // namespace seq::dosfs::detail
