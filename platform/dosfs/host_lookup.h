// Case-insensitive lookup of DOS-style paths on the host file system.
//
// A directory string "" stands for the current directory and "/" for the
// host root; join_path builds host paths from them, open_dir_path gives the
// name to hand to a system call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dos_error.h"
#include "platform/dosfs/dosfs.h"

namespace seq::dosfs::detail {

struct PathSplit {
    std::string_view directory;  // everything before the last separator ("" or "/" included)
    std::string_view last;       // the last part; empty when the path ends in a separator
};
PathSplit split_last(std::string_view path);

std::string join_path(std::string_view directory, std::string_view part);
std::string dir_for_syscall(const std::string& directory);

// Letters compared without case, a-z against A-Z only: the file name check
// upper-cases nothing else.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The names in `directory` (host path), "." and ".." left out. Empty when it
// cannot be read.
std::vector<std::string> directory_entries(const std::string& directory);

// The entry of `directory` that `name` denotes: the name itself when it
// exists as written, else the first in byte order of the entries equal to it
// ignoring case. Gives the full host path.
// With a cache the folder's names come from it while the folder is unchanged.
std::optional<std::string> find_entry(const std::string& directory, std::string_view name,
                                      FolderCache* cache = nullptr);

// The folder's stamp now; nothing when it cannot be read.
std::optional<FolderCache::Stamp> folder_stamp(const std::string& directory);

// Every part of `directory_path` looked up in turn; each must be a
// directory. The host directory, or path_not_found.
std::optional<std::string> resolve_directory(std::string_view directory_path, DosError* error);

}  // namespace seq::dosfs::detail
