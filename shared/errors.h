// The run-time error table: one message per error number.
#pragma once
#include <string_view>

#include "platform/dosfs/dos_error.h"

namespace seq {

// The message shown in the error report line; "Unprintable error" for a
// number that has no text.
std::string_view error_message(int error_number);
inline std::string_view error_message(DosError e) { return error_message(error_number(e)); }

}  // namespace seq
