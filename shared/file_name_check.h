// The file name check that a tool's own create, rename and erase apply to a
// name before the file system sees it.
//
// 1. Drive, separators, "." and "..": read as every program reads a typed
//    name (platform/dosfs/typed_name.h). Another drive: "Device
//    unavailable". A name not starting with '\' or '/' lies in the current
//    directory, taken as it stands.
// 2. A character below 32, '"' or one of +,:;<=>[]| (the colon only as the
//    drive's) anywhere is "Bad file name"; so are two separators in a row
//    and a name that ends in a folder.
// 3. The file's own name (the last part) takes the 8.3 form: letters a-z
//    upper-cased, a ninth character before any dot starting the extension,
//    a second dot "Bad file name", extension characters beyond the third
//    dropped, a name opening with a dot refused. Folder parts stay as
//    typed, so the folder is found as every other program finds it.
// 4. '*' or '?' in the file's own name mark a wildcard name: "Bad file
//    name" for create and rename; for erase a search pattern, where '?'
//    stands for one character and '*', which would swallow the frame
//    number, is "Bad file name". In a folder part: "Bad file name".
// 5. More than 129 characters in the full name is "Bad file name"; the
//    count covers what the name itself contributes (drive, "\", its own
//    folder parts and file part), not the host's current directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfs/dos_error.h"
#include "platform/sys/result.h"

namespace seq {

enum class NameUse { create, rename, erase };

struct CheckedName {
    // Path for the file services: relative to the current directory, or
    // absolute from the host root, parts separated by '/', the folder parts
    // as typed and the last in upper-case 8.3 form ("ANIM.IFL", "../X.TGA",
    // "/frames/ABCD0007.TGA").
    std::string path;
    bool wildcard = false;
};

// The checked name, or the error of the first rule it breaks.
Result<CheckedName, DosError> check_file_name(std::string_view name, NameUse use);

}  // namespace seq
