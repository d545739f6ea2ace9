// The one place where a host error number becomes a DOS error value.
#pragma once

#include "platform/dosfs/dos_error.h"
#include "platform/sys/result.h"

namespace seq::dosfs::detail {

// What a failing call was about: a missing file is "File not found", a
// missing directory on the way to it "Path not found".
enum class Subject { file, directory };

// The error for the error number a system call failed with; `fallback` is
// the default of the operation's own failure table for every number the
// common list does not name.
DosError dos_error_from(sys::Error error, DosError fallback, Subject subject = Subject::file);

// Errors of the disk or the device as such (a write-protected or failing
// medium): DOS raised them whatever the call was, so every operation's
// failure table keeps them.
bool is_disk_error(DosError error);

// The failure tables of the operations the tools report: what a rename or
// an erase may end with. Any other cause becomes the table's default: a
// rename DOS would not do for another reason (a folder without write
// access, a full directory) "Illegal function call", an erase that fails
// for another reason than protection "File not found". Applied once, where
// the operation ends.
DosError in_rename_table(DosError error);
DosError in_erase_table(DosError error);

}  // namespace seq::dosfs::detail
