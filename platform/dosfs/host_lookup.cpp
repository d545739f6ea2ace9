#include "platform/dosfs/host_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "platform/dosfs/dosfs.h"

namespace seq::dosfs::detail {

namespace {

bool is_separator(char c) { return c == '/'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool exists_as_written(const std::string& host_path) {
    struct stat st;
    return ::fstatat(AT_FDCWD, host_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_directory(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

PathSplit split_last(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {std::string_view{}, path};
    // Keep the root's own separator so that "/X" splits into "/" and "X".
    const auto dir_end = slash == 0 ? 1 : slash;
    return {path.substr(0, dir_end), path.substr(slash + 1)};
}

std::string join_path(std::string_view directory, std::string_view part) {
    std::string out(directory);
    if (!out.empty() && !is_separator(out.back())) out += '/';
    out += part;
    return out;
}

std::string dir_for_syscall(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::vector<std::string> directory_entries(const std::string& directory) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(dir_for_syscall(directory).c_str()));
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return names;
}

std::optional<FolderCache::Stamp> folder_stamp(const std::string& directory) {
    struct stat st;
    if (::stat(dir_for_syscall(directory).c_str(), &st) != 0) return std::nullopt;
    return FolderCache::Stamp{st.st_dev,          st.st_ino,          st.st_mtim.tv_sec,
                              st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

namespace {

// The cached names of the folder, read again when it changed. The stamp is
// taken before the names are read, so a change made while reading shows
// as a change next time.
const std::vector<std::string>* cached_names(FolderCache& cache, const std::string& directory) {
    const auto stamp = folder_stamp(directory);
    if (!stamp) {
        cache.filled = false;
        return nullptr;
    }
    if (!cache.filled || cache.directory != directory || !(cache.stamp == *stamp)) {
        cache.names = directory_entries(directory);
        cache.directory = directory;
        cache.stamp = *stamp;
        cache.filled = true;
    }
    return &cache.names;
}

}  // namespace

std::optional<std::string> find_entry(const std::string& directory, std::string_view name,
                                      FolderCache* cache) {
    if (name.empty()) return std::nullopt;
    std::string exact = join_path(directory, name);
    if (name == "." || name == ".." || exists_as_written(exact)) return exact;

    std::optional<std::string> best;
    if (const auto* names = cache ? cached_names(*cache, directory) : nullptr) {
        for (const std::string& candidate : *names)
            if (equal_ignoring_case(candidate, name) && (!best || candidate < *best)) best = candidate;
        if (!best) return std::nullopt;
        return join_path(directory, *best);
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(dir_for_syscall(directory).c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (!equal_ignoring_case(candidate, name)) continue;
        if (!best || candidate < std::string_view(*best)) best = std::string(candidate);
    }
    if (!best) return std::nullopt;
    return join_path(directory, *best);
}

std::optional<std::string> resolve_directory(std::string_view directory_path, DosError* error) {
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
        auto found = find_entry(current, part);
        if (!found || !is_directory(*found)) {
            if (error) *error = DosError::path_not_found;
            return std::nullopt;
        }
        current = std::move(*found);
    }
    return current;
}

}  // namespace seq::dosfs::detail

namespace seq::dosfs {

std::optional<std::string> resolve(std::string_view path) {
    const auto split = detail::split_last(path);
    auto directory = detail::resolve_directory(split.directory, nullptr);
    if (!directory) return std::nullopt;
    if (split.last.empty()) {
        // "FRAMES/" names the directory itself; an empty path names nothing.
        if (path.empty()) return std::nullopt;
        return directory;
    }
    return detail::find_entry(*directory, split.last);
}

std::optional<NewName> resolve_new(std::string_view path, DosError* error) {
    const auto split = detail::split_last(path);
    if (split.last.empty()) {
        if (error) *error = DosError::bad_file_name;
        return std::nullopt;
    }
    auto directory = detail::resolve_directory(split.directory, error);
    if (!directory) return std::nullopt;
    NewName result;
    result.host_path = detail::join_path(*directory, split.last);
    result.existing = detail::find_entry(*directory, split.last);
    return result;
}

bool same_file(std::string_view a, std::string_view b) {
    struct stat sa, sb;
    if (::stat(std::string(a).c_str(), &sa) != 0) return false;
    if (::stat(std::string(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace seq::dosfs
