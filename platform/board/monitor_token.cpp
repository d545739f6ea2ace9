#include "platform/board/monitor_token.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace seq {

std::optional<std::string> make_monitor_token() {
    std::uint8_t bytes[16];
    std::size_t have = 0;
    while (have < sizeof bytes) {
        const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        have += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool tokens_equal(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]);
    return difference == 0;
}

std::optional<std::string> keep_log_private() {
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) return std::nullopt;
    if (st.st_uid == geteuid() && fchmod(STDERR_FILENO, st.st_mode & 07700) == 0) return std::nullopt;
    return std::string("this log can be read by other users: ") +
           (st.st_uid == geteuid() ? std::strerror(errno) : "it is not ours to change");
}

}  // namespace seq
