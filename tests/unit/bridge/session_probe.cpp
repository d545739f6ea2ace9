// A tool run in miniature: hands each argument to the run's interpreter in
// turn, as the frame loop does, and shows after each "line N: STATUS END".
// Its own process id comes first ("probe PID"), so that a test can tell
// which program started the commands' programs. PROBE_PAUSE_MS waits that
// long between lines.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "shared/console.h"
#include "shared/interpreter_session.h"

namespace {

const char* end_name(seq::CommandEnd end) {
    switch (end) {
    case seq::CommandEnd::done: return "done";
    case seq::CommandEnd::failed: return "failed";
    case seq::CommandEnd::kept: return "kept";
    case seq::CommandEnd::kept_read_only: return "kept_read_only";
    case seq::CommandEnd::interrupted: return "interrupted";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    seq::take_default_child_signal();
    const char* pause = std::getenv("PROBE_PAUSE_MS");
    auto device = seq::open_standard_console();
    seq::Console console(*device, "PROBE");
    console.show_line("probe " + std::to_string(getpid()));
    {
        seq::InterpreterSession interpreter;
        for (int i = 1; i < argc; ++i) {
            if (i > 1 && pause) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
            const seq::CommandRun run = interpreter.run(console, argv[i]);
            if (failed(run.error)) {
                console.error_stop(run.error);
                break;
            }
            console.show_line("line " + std::to_string(i) + ": " + std::to_string(run.exit_status) + " " +
                              end_name(run.end));
        }
    }
    return console.finish();
}
