#include "platform/sys/result.h"

#include <cstring>

namespace seq::sys {

std::string Error::text() const {
    // The GNU strerror_r: thread-safe, and it returns the text rather than
    // filling the buffer in every case.
    char buffer[128];
    return ::strerror_r(code_, buffer, sizeof buffer);
}

}  // namespace seq::sys
