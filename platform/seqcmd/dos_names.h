// File names as typed at the command line, turned into the paths that the
// DOS-style file services take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfs/new_name.h"

namespace seq::seqcmd {

// The name a new file gets (platform/dosfs/new_name.h).
using dosfs::new_name_form;


}  // namespace seq::seqcmd
