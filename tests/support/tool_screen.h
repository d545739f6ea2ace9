// Expected screen rows that every tool shows: its title block with the
// maker lines under it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_session.h"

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
        "                 Copyright (c) 2026 The Frame Sequence Tools authors",
        "                 Free software under the MIT License: see LICENSE",
        "                 Questions and fixes: see the README",
    };
    rows.insert(rows.end(), static_cast<std::size_t>(blank_lines), "");
    return rows;
}

// a followed by b.
inline std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One answer typed once its prompt is on the screen.
inline void answer(PtySession& s, std::string_view prompt, std::string_view text) {
    ASSERT_TRUE(s.wait_for_text(prompt)) << prompt << "\n" << s.screen_text();
    s.type(text);
    s.type("\r");
}

// A tool that was stopped by Ctrl+C: "*Break*", the closing prompt, a key,
// and the exit code of a break stop.
inline void expect_break_stop_and_end(PtySession& s) {
    ASSERT_TRUE(s.wait_for_text("*Break*")) << s.screen_text();
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system")) << s.screen_text();
    ASSERT_TRUE(s.wait_until_reading());
    s.type("x");
    ASSERT_TRUE(s.wait_for_exit()) << s.screen_text();
    EXPECT_EQ(s.exit_code(), 130);
    // A break is no failure to explain: nothing follows on standard error.
    std::string last_row;
    for (const std::string& row : s.screen_rows())
        if (!row.empty()) last_row = row;
    EXPECT_EQ(last_row, "Hit any key to return to system") << s.screen_text();
}

}  // namespace seq::test
