// Host paths as the file services build them: '/' separates parts, ""
// stands for the current directory and "/" for the host root.
#pragma once

#include <string>
#include <string_view>

namespace seq::dosfs {

struct PathSplit {
    std::string_view directory;  // everything before the last separator ("" or "/" included)
    std::string_view last;       // the last part; empty when the path ends in a separator
};
// "A/B/C" gives "A/B" and "C"; "/X" gives "/" and "X"; "X" gives "" and "X".
PathSplit split_last(std::string_view path);

// directory + '/' + part, the separator left out after "" and "/".
std::string join_path(std::string_view directory, std::string_view part);

// The name a system call takes for a directory: "." for "".
std::string directory_for_call(std::string_view directory);

}  // namespace seq::dosfs
