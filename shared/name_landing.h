// Where the names built from a typed prefix land when the interpreter takes
// them: the folder (by identity, so that "C:ABCD", ".\ABCD", "./ABCD",
// "../f1/ABCD", an absolute path or a link to the same folder all land in
// one place) and the file names, compared without case as DOS names are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfs/file_identity.h"

namespace seq {

struct Landing {
    dosfs::FileIdentity folder;
    std::string name_start;  // the prefix's part inside the folder, a-z upper-cased
};

// Nothing when the prefix names another drive or a folder that does not
// exist: no command can then write there.
std::optional<Landing> landing_of(std::string_view prefix);

}  // namespace seq
