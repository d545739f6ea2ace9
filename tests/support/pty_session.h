// Test support: run a built program in a real pseudo-terminal and read its
// screen through a terminal emulator (libvterm).
//
// Waits are for what the screen shows, with a deadline, never fixed sleeps.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/launch_options.h"

namespace seq::test {

class PtySession {
public:
    static std::unique_ptr<PtySession> start(const std::filesystem::path& program,
                                             const LaunchOptions& options);
    ~PtySession();  // kills the child if it still runs

    // Keys as bytes: "ABCD\r", "\x1b[D" for Left, "\x03" for Ctrl+C.
    void type(std::string_view bytes);

    // True once the screen shows `text` somewhere (deadline default_deadline).
    // It is looked for in the rows as lines (trailing blanks removed, joined
    // by '\n', so it may span rows) and as cells (full-width rows, so a
    // prompt ending in a blank is found). False at once when the program's
    // output has ended without it.
    bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = default_deadline);
    // True once the program waits for a key (a process of the terminal's
    // foreground group sleeps reading or polling). Type after it where the
    // program throws away keys typed ahead, as before a closing prompt.
    bool wait_until_reading(std::chrono::milliseconds deadline = default_deadline);
    // True once the child has ended; exit_code() then holds its status
    // (128 + signal for a signal).
    bool wait_for_exit(std::chrono::milliseconds deadline = default_deadline);
    int exit_code() const;  // -1 while it runs

    // The rendered screen: one string per row, trailing blanks removed.
    // The terminal decodes the program's output as UTF-8, as an xterm does,
    // and the rows hold UTF-8: ASCII and UTF-8 text read back byte for
    // byte; a lone byte above 0x7F shows as U+FFFD (once the next
    // character tells it is no sequence).
    std::vector<std::string> screen_rows();
    // All rows joined with '\n' (trailing empty rows kept).
    std::string screen_text();
    // 1-based cursor position.
    int cursor_row();
    int cursor_column();
    // Everything the child wrote, raw (a copy taken at the call; valid
    // until the next call).
    const std::string& raw_output() const;

    // The child's process id, for signals a test sends it.
    int pid() const;
    // Whether the terminal is in its ordinary line mode (echo and line
    // editing by the terminal), as a shell leaves it; and putting it there,
    // as a shell may when it continues a stopped job.
    bool in_line_mode() const;
    void set_line_mode();

    struct Impl;

private:
    explicit PtySession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// An 80-column screen built from expected rows, padded with empty rows to
// `rows`, for comparing with screen_rows().
std::vector<std::string> expected_screen(std::vector<std::string> rows, int total_rows = 25);

}  // namespace seq::test
