#include <unistd.h>

#include <string>

#include "platform/process/process_start.h"

namespace seq {

std::string own_executable_directory() {
    // PATH_MAX is 4096 on Linux; a longer link text is cut and then refused.
    char target[4096];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    std::string path(target, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    path.resize(slash);
    return path;
}

}  // namespace seq
