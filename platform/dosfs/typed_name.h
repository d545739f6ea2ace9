// Where a typed name lands: the one reading of a name as a user types it,
// shared by every tool and by the interpreter, so that two programs never
// disagree on which folder and which file a name means.
//
// Reading the text (no file system asked):
// - A drive only where the first character is a letter and the second a
//   colon. "C:" (either case) is the current drive and "C:\" the host root;
//   another letter is "Device unavailable". "1:AB" or "_:AB" name no drive:
//   they are names with a colon in them.
// - '\' and '/' both separate parts.
// - "." and ".." are resolved by the text: "." is dropped, ".." removes the
//   part before it. One with no part of the name's own before it stays in a
//   relative name (it climbs above the current directory) and vanishes in
//   an absolute one (the root has no parent).
//
// Finding the folder (host_lookup.h): each folder part as typed when an
// entry is spelled so, else the one entry that equals it ignoring case;
// two or more such entries and none spelled as typed is "Path not found".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "platform/dosfs/dos_error.h"
#include "platform/dosfs/file_identity.h"
#include "platform/sys/result.h"

namespace seq::dosfs {

struct TypedName {
    bool drive = false;                // it opens with "C:"
    bool absolute = false;             // from the host root
    std::vector<std::string> folders;  // folder parts as typed, after "." and ".."
    std::string last;                  // the entry's own part as typed; empty when the
                                       // name ends in a separator, "." or ".."
    bool empty_part = false;           // two separators in a row somewhere
    // The host path: folders joined by '/', then the last part; "" for the
    // current folder itself, a name ending in a folder ends in '/' ("./"
    // for the current folder).
    std::string host_path() const;
    std::string folder_path() const;  // "" current, "/" root
};

// device_unavailable for another drive; nothing else fails.
Result<TypedName, DosError> read_typed_name(std::string_view typed);

// The host path of a typed name as the interpreter and the viewer hand it to
// the file services; nothing for another drive.
std::optional<std::string> typed_host_path(std::string_view typed);

struct Landing {
    std::string folder;         // host path of the folder, as found ("" current, "/" root)
    FileIdentity folder_id;     // which folder that is, links followed
    std::string name;           // the last part as typed
};

// device_unavailable, or path_not_found when a folder part finds no single
// folder.
Result<Landing, DosError> landing_of(std::string_view typed);

}  // namespace seq::dosfs
