// Splitting a command line into words, and the few rules about words that
// the commands share.
//
// Blanks and tabs separate words; a double quote starts or ends a group in
// which they do not, and is itself dropped. Nothing else is special: '>',
// '|', '%', '&' and the rest are characters of a name like any letter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seq::seqcmd {

std::vector<std::string> split_words(std::string_view line);

// Letters compared without case, a-z against A-Z only.
bool same_word(std::string_view a, std::string_view b);

// A DOS switch: '/' and one character, or "/-" and one ("/Y", "/-Y").
// Anything longer is a name (an absolute host path starts with '/' too).
bool is_switch(std::string_view word);

}  // namespace seq::seqcmd
