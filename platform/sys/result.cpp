#include "platform/sys/result.h"

#include <cstring>

namespace seq::sys {

std::string Error::text() const {
    // The GNU strerror_r: thread-safe, and it returns the text rather than
    // filling the buffer in every case.
    char buffer[128];
    return ::strerror_r(code_, buffer, sizeof buffer);
}

std::string Error::describe() const {
    if (*call_ == '\0') return text();
    return std::string(call_) + ": " + text();
}

}  // namespace seq::sys
