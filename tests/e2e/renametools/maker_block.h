// The five maker lines under every title block, as the tools show them.
#pragma once

#include <string>
#include <vector>

namespace seq::test {

inline std::vector<std::string> title_rows(std::string title, std::string description,
                                           int blank_lines) {
    std::vector<std::string> rows = {
        std::move(title),
        "",
        std::move(description),
        "",
        "                 Frame Sequence Utilities for Targa Animators",
        "                 Version 1.0",
        "                 Written by the Frame Tools Team",
        "                 Free software: copy it and pass it on",
        "                 Questions and fixes: see the README",
    };
    rows.insert(rows.end(), static_cast<size_t>(blank_lines), "");
    return rows;
}

}  // namespace seq::test
