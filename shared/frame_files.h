// The file work the tools do themselves rather than through the command
// interpreter, each through the file name check and then the file services:
// LISTSEQ's list, UNPADSEQ's and PADSEQ's renames, WIPESEQ's erases.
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

// Erases every ordinary file the frame name matches: the name passes the
// check for an erase, where a wildcard is a search pattern. Failures: "File
// not found" (nothing matches, or a folder in the prefix is missing),
// "Path/File access error" (a read-only match), "Bad file name", "Device
// unavailable", the disk errors.
DosError erase_frame(std::string_view name);

// Creates the list (or cuts an existing one to length 0) under the checked,
// upper-case form of `name`.
DosError create_list(std::string_view name, dosfs::OutputFile& list);

}  // namespace seq
