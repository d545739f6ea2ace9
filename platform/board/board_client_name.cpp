/*
 * Derives the shown picture's file name from a client's argument list, matching the program by its
 * last path component in any letter case.
 */
#include "platform/board/board_client_name.h"

#include <algorithm>
#include <cctype>

namespace seq {

namespace {

bool is_viewer(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "picload";
}

}  // namespace

std::string shown_file_name(const std::vector<std::string>& args) {
    if (args.size() < 2 || !is_viewer(args[0]) || args[1].empty()) return {};
    std::string name = args[1];
    if (name.find('.') == std::string::npos) name += ".tga";
    return name;
}

}  // namespace seq
