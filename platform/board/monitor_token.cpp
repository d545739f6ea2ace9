/*
 * Makes and compares the monitor's token, and closes a log file on standard error to other users;
 * the functions are independent and keep no state.
 */
#include "platform/board/monitor_token.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/sys/files.h"
#include "platform/sys/processes.h"
#include "platform/sys/random.h"

namespace seq {

std::optional<std::string> make_monitor_token() {
    std::byte bytes[16];
    if (!sys::random_bytes(bytes)) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const std::byte b : bytes) {
        const auto value = std::to_integer<unsigned>(b);
        // High half first: the byte a7 becomes a, then 7, so 16 bytes give 32 digits.
        token += digits[value >> 4];
        token += digits[value & 15];
    }
    return token;
}

bool tokens_equal(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned difference = 0;
    // Goes on past a mismatch, so that the time taken does not tell where the first wrong
    // character is.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]));
    return difference == 0;
}

std::optional<std::string> keep_log_private() {
    const auto st = sys::fstat(STDERR_FILENO);
    if (!st || !S_ISREG(st->st_mode) || (st->st_mode & 077) == 0) return std::nullopt;
    if (st->st_uid != sys::effective_user_id()) return "this log can be read by other users: it is not ours to change";
    // Clears the bits of group and others and keeps the owner's: 0644 becomes 0600.
    const auto changed = sys::chmod(STDERR_FILENO, st->st_mode & 07700);
    if (changed) return std::nullopt;
    return "this log can be read by other users: " + changed.error().text();
}

}  // namespace seq
