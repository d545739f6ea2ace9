// The command interpreter of one tool run. Our own seqcmd (COMSPEC unset,
// or naming the very file of the seqcmd beside the tool) is started once,
// at the run's first command line, and handed every line of the run over a
// channel of its own; it carries each out as seqcmd /C LINE would, with the
// same screens, questions and statuses. Any other interpreter is started
// once per line, as the bridge always has.
//
// SEQ_INTERPRETER_PER_LINE=1 in the environment starts our own seqcmd once
// per line too: for benchmarks and tests that compare the two ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process/resident_program.h"
#include "shared/command_bridge.h"
#include "shared/console.h"

namespace seq {

class InterpreterSession {
public:
    // run_command_line's checks, console hand-over and statuses, through
    // the resident interpreter where the run has one.
    CommandRun run(Console& console, std::string_view command_line,
                   Console::Cursor cursor = Console::Cursor::where_the_child_left_it);

private:
    // Decided at the first line: COMSPEC does not change within a run.
    std::optional<std::string> path_;
    bool resident_ = false;
    ResidentProgram program_;
};

}  // namespace seq
