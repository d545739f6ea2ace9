// The run-time error table: one message per error value.
#pragma once
#include <string_view>

#include "platform/dosfs/dos_error.h"

namespace seq {

// The message shown in the error report line; "Unprintable error" for a
// value that has no text.
std::string_view error_message(DosError error);

}  // namespace seq
