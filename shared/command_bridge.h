// The bridge to the command interpreter: one command line handed to the
// program that COMSPEC names, run "/C" style to its end; nothing comes back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Runs the command line through the interpreter and waits for it. The
// interpreter gets argv {path, "/C", command line}: the line is one
// argument and never reaches a shell. A line over 124 characters stops the
// tool with "Illegal function call" before anything runs; an interpreter
// that cannot start stops it with "Illegal function call", too little
// memory with "Out of memory". Stops are recorded on the console.
void run_command_line(Console& console, std::string_view command_line);

}  // namespace seq
