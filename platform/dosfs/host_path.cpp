#include "platform/dosfs/host_path.h"

namespace seq::dosfs {

PathSplit split_last(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {std::string_view{}, path};
    // Keep the root's own separator so that "/X" splits into "/" and "X".
    const auto dir_end = slash == 0 ? 1 : slash;
    return {path.substr(0, dir_end), path.substr(slash + 1)};
}

std::string join_path(std::string_view directory, std::string_view part) {
    std::string out(directory);
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
    return out;
}

std::string directory_for_call(std::string_view directory) {
    return directory.empty() ? std::string(".") : std::string(directory);
}

}  // namespace seq::dosfs
