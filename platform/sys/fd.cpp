/*
 * Hands a descriptor's ownership on by leaving -1 in the giver; a negative value is skipped at
 * each close, so only the last holder closes it.
 */
#include "platform/sys/fd.h"

#include <utility>

#include "platform/sys/calls.h"

namespace seq::sys {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int Fd::release() { return std::exchange(fd_, -1); }

void Fd::reset(int fd) {
    if (fd_ >= 0) (void)calls().close(fd_);
    fd_ = fd;
}

Result<void> Fd::close() {
    const int fd = release();
    if (fd < 0) return {};
    if (calls().close(fd) != 0 && errno != EINTR) return last_error("close");
    return {};
}

}  // namespace seq::sys
