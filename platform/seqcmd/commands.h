// The interpreter's three commands. Each takes the words after the command
// word, does its work, prints DOS-style messages and gives the exit code:
// 0 when it did what was asked, 1 when it did not; COPY also 3 and 4 for a
// target it kept and 5 to 7 for an All or Keep all answer (main.cpp lists
// them).
#pragma once

#include <string>
#include <vector>

namespace seq {
class ProcessorPin;
}

namespace seq::seqcmd {

using Words = std::vector<std::string>;

// COPY SRC DST [/Y | /-Y | /K]: one file, never onto itself, never replacing
// an existing target without leave (/Y, COPYCMD=/Y, or a Yes or All on a
// terminal); /K keeps an existing target without asking.
int copy_command(const Words& args);

// REN OLD NEW: one rename in OLD's directory, never replacing.
int rename_command(const Words& args);

// Any other first word: a program from the interpreter's own directory or
// PATH, run in place of the interpreter so its exit code is the result, or,
// in an interpreter that serves a whole run, started as its child, whose
// exit code (128 + signal when a signal ended it) is the result all the
// same.
enum class ProgramStart { in_place, as_child };

// A program whose code the interpreter holds itself: a line that finds the
// file at `path` (the same file, by identity) is carried out by `run` in
// the interpreter's process, with the program's own output and exit
// status, unless `left_to_a_start` says a start of it answers that line.
struct InProcessProgram {
    std::string path;
    int (*run)(const Words& argv);
    bool (*left_to_a_start)(const Words& argv);
};

// `pin`: the processor a resident seqcmd keeps to, let go while a program
// started `as_child` runs, so that the program gets the processors seqcmd
// was started with.
int program_command(const Words& words, ProgramStart start = ProgramStart::in_place,
                    const InProcessProgram* in_process = nullptr, ProcessorPin* pin = nullptr);

}  // namespace seq::seqcmd
