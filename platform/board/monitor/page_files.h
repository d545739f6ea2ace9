// The monitor page's own files (page/monitor.html, page/monitor.css,
// page/monitor.js), carried by the program: embedded at build time
// (cmake/embed_file.cmake), so that they are edited as the HTML, CSS and
// script they are.
#pragma once

#include <string_view>

namespace seq::page_files {

// The page, with {{STYLE}} and {{SCRIPT}} where the other two go and the
// fields that monitor_page() fills in.
extern const std::string_view html;
extern const std::string_view style;
extern const std::string_view script;

}  // namespace seq::page_files
