// The one place where a host errno becomes a DOS error value.
#pragma once

#include "platform/dosfs/dos_error.h"

namespace seq::dosfs::detail {

// What a failing call was about: a missing file is "File not found", a
// missing directory on the way to it "Path not found".
enum class Subject { file, directory };

// The error for `error_code`; `fallback` is the default of the operation's
// own failure table for every errno the common list does not name.
DosError dos_error_from_errno(int error_code, DosError fallback, Subject subject = Subject::file);

// The same for the errno left by the last failing call.
DosError last_dos_error(DosError fallback, Subject subject = Subject::file);

}  // namespace seq::dosfs::detail
