// listseq --scan [FOLDER]: the frame sequences of a folder, one line each on
// standard output (see frame_scan.h), without a dialog.
#pragma once

#include <span>
#include <string_view>

namespace seq {

// `arguments` are those after the option: the folder, or none for the
// current one. Exit code 0 when the lines are written; a folder that is not
// there ends with one line on standard error and its error number (76
// "Path not found"); more than one folder is a usage error (2).
int print_folder_scan(std::string_view program_name, std::span<const std::string_view> arguments);

}  // namespace seq
