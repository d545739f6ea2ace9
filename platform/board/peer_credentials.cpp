/*
 * Passes on a peer's credentials and this process's user id from the sys layer, and reads a
 * process's command line from /proc.
 */
#include "platform/board/peer_credentials.h"

#include <fcntl.h>

#include "platform/sys/files.h"
#include "platform/sys/processes.h"

namespace seq {

sys::Result<PeerCredentials> peer_credentials(int fd) { return sys::peer_credentials(fd); }

uid_t own_user_id() { return sys::user_id(); }

std::vector<std::string> process_arguments(pid_t pid, std::size_t limit) {
    std::vector<std::string> args;
    if (pid <= 0) return args;
    auto file = sys::open("/proc/" + std::to_string(pid) + "/cmdline", O_RDONLY);
    if (!file) return args;
    std::string bytes(limit, '\0');
    const auto got = sys::read_full(file->get(), std::as_writable_bytes(std::span(bytes.data(), bytes.size())));
    // A failed read leaves no bytes, and so no arguments.
    bytes.resize(got ? *got : 0);
    // NUL-separated, each argument ended by a NUL; a cut last one is kept.
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        args.push_back(bytes.substr(at, end - at));
        // Steps over the NUL: for "ls", NUL, "-l", NUL, `at` goes 0, 3, 6 and the loop ends.
        at = end + 1;
    }
    return args;
}

}  // namespace seq
