#include <sys/stat.h>

#include <algorithm>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

bool has_wildcard(std::string_view part) { return part.find_first_of("*?") != std::string_view::npos; }

// DOS searched ordinary files only: a dot file stands for a hidden one, and
// directories, devices and sockets are never offered. A link counts as what
// it points to.
bool ordinary_file(const std::string& directory, const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    const auto st = sys::stat(detail::join_path(directory, name));
    return st && S_ISREG(st->st_mode);
}

}  // namespace

DosError FileSearch::first(std::string_view pattern) {
    names_.clear();
    index_ = 0;
    host_path_.clear();
    name_.clear();

    const auto split = detail::split_last(pattern);
    if (split.last.empty()) return DosError::file_not_found;
    // A missing directory is simply a search that finds nothing.
    auto directory = detail::resolve_directory(split.directory);
    if (!directory) return DosError::file_not_found;
    directory_ = std::move(*directory);
    pattern_ = std::string(split.last);

    if (has_wildcard(pattern_)) {
        for (std::string& entry : detail::directory_entries(directory_))
            if (wildcard_match(pattern_, entry) && ordinary_file(directory_, entry))
                names_.push_back(std::move(entry));
        // Byte order, so that a run does the same on every file system.
        std::sort(names_.begin(), names_.end());
    } else if (auto found = detail::find_entry(directory_, pattern_)) {
        // A plain name finds the one file that lookup gives, not its twins
        // in other cases.
        std::string entry(detail::split_last(*found).last);
        if (ordinary_file(directory_, entry)) names_.push_back(std::move(entry));
    }
    return next();
}

DosError FileSearch::next() {
    if (index_ >= names_.size()) {
        host_path_.clear();
        name_.clear();
        return DosError::file_not_found;
    }
    name_ = names_[index_++];
    host_path_ = detail::join_path(directory_, name_);
    return DosError::none;
}

}  // namespace seq::dosfs
