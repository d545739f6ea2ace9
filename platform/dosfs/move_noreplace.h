// Moving a name into place without ever replacing what is there.
#pragma once

#include <string>

#include "platform/sys/result.h"

namespace seq::dosfs::detail {

// Gives `from` the name `to` unless `to` exists: renameat2(RENAME_NOREPLACE)
// where the file system has it, else link + unlink, which refuses an
// existing target in the same call. The system error of the failure.
sys::Result<void> move_noreplace(const std::string& from, const std::string& to);

}  // namespace seq::dosfs::detail
