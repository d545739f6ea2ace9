// The name a new file gets, as the interpreter gives it to a copy or a
// rename: one rule, so that a program foreseeing those commands names the
// same entry they make.
#pragma once

#include <string>
#include <string_view>

namespace seq::dosfs {

// A plain DOS 8.3 name takes its upper-case form; any other name (a long
// one, one with a blank or a character DOS refuses) is kept exactly as
// typed, so it still names what the user meant.
std::string new_name_form(std::string_view last_part);

}  // namespace seq::dosfs
