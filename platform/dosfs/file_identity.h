// Which file a host path names, as the file system tells it: two spellings
// of one file (case, "./", "..", a link) give the same identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace seq::dosfs {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the directory that `host_path` names ("" is the current
// directory), links followed; nothing when it is no directory.
std::optional<FileIdentity> directory_identity(std::string_view host_path);

}  // namespace seq::dosfs
