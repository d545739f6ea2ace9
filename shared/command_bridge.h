// The bridge to the command interpreter: one command line handed to the
// program that COMSPEC names, run "/C" style to its end; nothing comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfs/dos_error.h"
#include "platform/process/process_start.h"
#include "shared/console.h"

namespace seq {

inline constexpr std::size_t max_command_line = 124;

// The DOS command tail: a count byte, the characters ("/C " + the command
// line, none for the empty line) and a carriage return the count leaves out.
struct CommandTail {
    std::uint8_t count = 0;
    std::string characters;
    std::string bytes() const;  // count byte + characters + "\r"
};
CommandTail make_command_tail(std::string_view command_line);

// The value of the environment entry that begins exactly with "COMSPEC="
// (upper case, at the start of an entry), or `fallback` when none does.
std::string find_interpreter(char* const* environment, std::string_view fallback);

// The default interpreter: seqcmd beside the running tool's own executable.
std::string default_interpreter();

// A typed prefix goes into command lines as part of a name. A blank, a tab
// or a double quote would split it into other words (a "/Y" among them)
// and a control byte could cut the line, so no such name could ever stand
// for one file: "Bad file name", before anything runs.
DosError check_command_name(std::string_view name);

// A prefix that names new frames must, beyond that, hold no '?' or '*': a
// file is never made with a wildcard in its name, where every later
// pattern would take it for many. "Bad file name", before anything runs.
DosError check_new_frame_prefix(std::string_view name);

// How a command line ended, as far as the tool may tell from the
// interpreter's exit status: seqcmd ends with 3 when COPY kept an existing
// target it had no leave to replace, and with 4 when that target is
// read-only and was kept although replacing was allowed; any interpreter
// that ends with another status than 0 failed, and so did one whose end
// could not be learned. One ended by Ctrl+Break (SIGINT, or the 130 a
// shell reports for it) was interrupted.
enum class CommandEnd { done, failed, kept, kept_read_only, interrupted };

// An answer All or Keep all at seqcmd's overwrite question, which holds for
// the rest of the run. seqcmd tells it by exit statuses of its own: 5
// replaced after All, 6 kept after Keep all, 7 a read-only target kept
// after All. The tool passes it on as a switch of seqcmd's COPY.
enum class OverwriteChoice { none, all, keep_all };

struct CommandRun {
    DosError error = DosError::none;  // the line could not be run: a stop
    CommandEnd end = CommandEnd::done;
    OverwriteChoice choice = OverwriteChoice::none;
    int exit_status = 0;  // the interpreter's, when it ran and was seen to end
};

// What an interpreter's exit status (128 + n for a signal n) says of the
// command line it ran: its end, and the choice it reports, if any. Only a
// COPY line asks, so from any other line (a program's own status) 5 to 7
// are failures like every other status but 0, 3 and 4.
CommandRun command_run_of(int exit_status, std::string_view command_line);

// The switch that hands a choice on to a later COPY line: " /Y" for All,
// " /K" for Keep all (with its blank), nothing for none.
std::string_view overwrite_switch(OverwriteChoice choice);

// "Illegal function call" for a line over 124 characters or one holding a
// NUL byte, which no argv could carry whole; none for every other line.
DosError check_command_line(std::string_view command_line);

// What the start and end of an interpreter say of the line it ran: a
// refused start is the stop "Out of memory" or "Illegal function call", an
// end that could not be learned a failed command.
CommandRun command_run_of_start(const SpawnResult& result, std::string_view command_line);

// Runs the command line through the interpreter and waits for it. The
// interpreter gets argv {path, "/C", command line}: the line is one
// argument and never reaches a shell. A line over 124 characters, or one
// that argv cannot carry whole (a NUL byte would cut it), is "Illegal
// function call" before anything runs; an interpreter that cannot start
// is "Illegal function call", too little memory "Out of memory".
CommandRun run_command_line(Console& console, std::string_view command_line,
                            Console::Cursor cursor = Console::Cursor::where_the_child_left_it);

}  // namespace seq
