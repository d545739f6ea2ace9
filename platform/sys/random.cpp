#include "platform/sys/random.h"

#include "platform/sys/calls.h"

namespace seq::sys {

Result<void> random_bytes(std::span<std::byte> into) {
    while (!into.empty()) {
        const ssize_t n = calls().getrandom(into.data(), into.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error("getrandom");
        // getrandom gives nothing only for nothing asked; stop a loop all the same.
        if (n == 0) return Error(EIO, "getrandom");
        into = into.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace seq::sys
