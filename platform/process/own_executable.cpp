/*
 * Takes the running program's directory from the /proc/self/exe link, cut at its last slash.
 */
#include <string>
#include <utility>

#include "platform/process/process_start.h"
#include "platform/sys/files.h"

namespace seq {

std::string own_executable_directory() {
    auto link = sys::read_link("/proc/self/exe");
    if (!link || link->empty()) return {};
    std::string path = std::move(*link);
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // Cutting "/seqcmd" at 0 would leave "", which means unknown.
    if (slash == 0) return "/";
    path.resize(slash);
    return path;
}

}  // namespace seq
