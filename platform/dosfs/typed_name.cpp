/*
 * Reads typed text in one pass from left to right into folder parts and a last part, then joins
 * them into a host path or looks the folders up on disk. read_typed_name does the reading for both
 * typed_host_path and landing_of, and passes its error on through landing_of. The last part is not
 * looked up here, so it may name nothing yet.
 */
#include "platform/dosfs/typed_name.h"

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/host_lookup.h"

namespace seq::dosfs {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string TypedName::folder_path() const {
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0) path += '/';
        path += folders[i];
    }
    return path;
}

std::string TypedName::host_path() const {
    std::string path = folder_path();
    if (!last.empty()) return join_path(path, last);
    if (path.empty()) return "./";
    if (path.back() != '/') path += '/';
    return path;
}

Result<TypedName, DosError> read_typed_name(std::string_view typed) {
    TypedName name;
    if (typed.size() >= 2 && typed[1] == ':' && is_dos_letter(typed[0])) {
        if (dos_upper(typed[0]) != 'C') return DosError::device_unavailable;
        typed.remove_prefix(2);
        name.drive = true;
    }
    name.absolute = !typed.empty() && is_separator(typed.front());
    if (name.absolute) typed.remove_prefix(1);

    // Counts the ".." parts kept at the front of folders, which a later ".." must not remove:
    // "../A/../.." gives "..", then "..", "A", then ".." and at last "..", "..".
    std::size_t leading_ups = 0;
    while (true) {
        std::size_t end = 0;
        while (end < typed.size() && !is_separator(typed[end])) ++end;
        const std::string_view part = typed.substr(0, end);
        const bool last = end == typed.size();
        // A single separator at the end also leaves an empty part, but as the last one: "A/" is
        // not flagged, "A//" is.
        if (part.empty() && !last) name.empty_part = true;
        if (part == "..") {
            if (name.folders.size() > leading_ups) {
                name.folders.pop_back();
            } else if (!name.absolute) {
                name.folders.emplace_back("..");
                ++leading_ups;
            }
        } else if (part != "." && !part.empty()) {
            if (last) name.last = std::string(part);
            else name.folders.emplace_back(part);
        }
        if (last) break;
        typed.remove_prefix(end + 1);
    }
    return name;
}

Result<Landing, DosError> landing_of(std::string_view typed) {
    const auto name = read_typed_name(typed);
    if (!name) return name.error();
    auto folder = detail::resolve_directory(name->folder_path());
    if (!folder) return folder.error();
    const auto id = directory_identity(*folder);
    if (!id) return DosError::path_not_found;
    return Landing{std::move(*folder), *id, name->last};
}

std::optional<std::string> typed_host_path(std::string_view typed) {
    const auto read = read_typed_name(typed);
    if (!read) return std::nullopt;
    return read->host_path();
}

}  // namespace seq::dosfs
