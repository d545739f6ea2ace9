/*
 * Picks the interpreter on the first call and keeps that choice in path_ and resident_, so later
 * lines skip the lookup.
 */
#include "shared/interpreter_session.h"

#include <cstdlib>
#include <string_view>

#include "platform/dosfs/dosfs.h"

extern char** environ;

namespace seq {

namespace {

// Only the exact value "1" counts; unset, empty or "01" does not.
bool per_line_asked() {
    const char* value = std::getenv("SEQ_INTERPRETER_PER_LINE");
    return value && std::string_view(value) == "1";
}

}  // namespace

CommandRun InterpreterSession::run(Console& console, std::string_view command_line, Console::Cursor cursor) {
    if (!path_) {
        const std::string own = default_interpreter();
        path_ = find_interpreter(environ, own);
        resident_ = !per_line_asked() && !own.empty() && dosfs::same_file(*path_, own);
    }
    if (!resident_) return run_command_line(console, command_line, cursor);
    // Checked before the hand-over, so a refused line returns with no take_back owed.
    if (const DosError refused = check_command_line(command_line); failed(refused))
        return {refused, CommandEnd::failed};

    // Every wait on the resident interpreter's channel goes on through a
    // signal by itself.
    console.hand_over(ChildWait::retried);
    const SpawnResult result = program_.run_line(*path_, command_line, environ);
    // Runs before the result is examined, so a failed start also gives the console back.
    console.take_back(cursor);
    return command_run_of_start(result, command_line);
}

}  // namespace seq
