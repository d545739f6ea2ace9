// The file name check that a tool's own create, rename and erase apply to a
// name before the file system sees it.
//
// 1. A second character ':' names the drive given by the first (upper-cased);
//    only C: exists, and C:\ is the host root. Other drives: "Device
//    unavailable".
// 2. A name not starting with '\' or '/' lies in the current directory,
//    which is taken as it stands (its own parts are not upper-cased or held
//    to 8.3 rules).
// 3. Letters a-z are upper-cased; '\' and '/' end a part; "." and ".." are
//    resolved.
// 4. A character below 32, '"' or one of +,:;<=>[]| (the colon only right
//    after the drive letter) is "Bad file name".
// 5. Within a part, a ninth character before any dot gets a dot put in
//    front of it (it starts the extension); a second dot is "Bad file name";
//    extension characters beyond the third are dropped.
// 6. '*' or '?' mark a wildcard name: "Bad file name" for create and rename,
//    a search pattern for erase.
// 7. More than 129 characters in the full name is "Bad file name"; the
//    count covers what the name itself contributes (drive, "\", its own
//    directory parts and file part), not the host's current directory.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/dosfs/dos_error.h"

namespace seq {

enum class NameUse { create, rename, erase };

struct CheckedName {
    // Path for the file services: relative to the current directory, or
    // absolute from the host root, parts separated by '/', each part of the
    // name's own upper-cased and in 8.3 form ("ANIM.IFL", "../X.TGA",
    // "/FRAMES/ABCD0007.TGA").
    std::string path;
    bool wildcard = false;
};

// The checked name, or the error of the first rule it breaks.
std::variant<CheckedName, DosError> check_file_name(std::string_view name, NameUse use);

}  // namespace seq
