// File names as typed at the command line, turned into the paths that the
// DOS-style file services take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seq::seqcmd {

// The host path of a typed name, read as every program here reads one
// (platform/dosfs/typed_name.h). Nothing for another drive.
std::optional<std::string> host_form(std::string_view typed);

// The name a new file gets: a plain DOS 8.3 name takes its upper-case form;
// any other name (a long one, one with a blank or a character DOS refuses)
// is kept exactly as typed, so it still names what the user meant.
std::string new_name_form(std::string_view last_part);


}  // namespace seq::seqcmd
