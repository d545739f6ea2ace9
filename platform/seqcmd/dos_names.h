// File names as typed at the command line, turned into the paths that the
// DOS-style file services take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfs/new_name.h"

namespace seq::seqcmd {

// The host path of a typed name, read as every program here reads one
// (platform/dosfs/typed_name.h). Nothing for another drive.
std::optional<std::string> host_form(std::string_view typed);

// The name a new file gets (platform/dosfs/new_name.h).
using dosfs::new_name_form;


}  // namespace seq::seqcmd
