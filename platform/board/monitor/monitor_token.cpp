/*
 * Turns 16 random bytes into a hex token, and compares a given token with the real one.
 */
#include "platform/board/monitor/monitor_token.h"

#include <cstdint>

#include "platform/sys/random.h"

namespace seq {

std::optional<std::string> make_monitor_token() {
    std::byte bytes[16];
    if (!sys::random_bytes(bytes)) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (const std::byte b : bytes) {
        const auto value = std::to_integer<unsigned>(b);
        // High half first: 0x3f becomes "3", then "f".
        token += digits[value >> 4];
        token += digits[value & 15];
    }
    return token;
}

bool tokens_equal(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned difference = 0;
    // XOR is nonzero where two bytes differ and OR keeps it, so no early exit is needed.
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(token[i]));
    return difference == 0;
}

}  // namespace seq
