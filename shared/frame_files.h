// What UNPADSEQ, PADSEQ and WIPESEQ share beyond the tool shape: they
// rename and erase frame files themselves, through the file name check and
// the file services, rather than through the command interpreter.
#pragma once

#include <string_view>

#include "platform/dosfs/dos_error.h"
#include "platform/dosfs/dosfs.h"
#include "shared/number.h"

namespace seq {

// Above 999 a frame name carries no zeros to take out or put in, so the
// renaming tools touch no frame above it.
inline constexpr Number highest_renamed_frame = 999;

// The typed last frame, lowered to 999 when it is above; one of 999 or
// less stays as typed, fractions included (998.5 stays, 999.5 becomes 999).
// Nothing tells the user that the range was cut.
constexpr Number limit_last_frame(Number last) {
    return last > highest_renamed_frame ? highest_renamed_frame : last;
}

// Errors of the disk or the device as such (a write-protected or failing
// medium): DOS raised them whatever the call was, so every operation's
// failure table keeps them.
bool is_disk_error(DosError error);

// Renames one frame's file: both names pass the file name check for a
// rename first (a wildcard is refused: a rename takes exact names only),
// then the file services rename without ever replacing a file.
//
// Failures: "File not found" (no file has the old name), "File already
// exists" (the new name is taken), "Path not found" (a directory in the
// prefix is missing), "Bad file name", "Device unavailable" (another drive),
// the disk errors, and "Illegal function call" for any other refusal.
// A view of the frame folder lets a run read it once rather than once per
// frame.
DosError rename_frame(std::string_view old_name, std::string_view new_name,
                      dosfs::FolderView* view = nullptr);

}  // namespace seq
