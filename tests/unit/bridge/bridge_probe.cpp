// Shows "before", hands argv[1] to the command interpreter, shows "after"
// (or "after a failed command")
// and ends as a tool ends: 0, or the error number of a stop.
#include <iostream>
#include <iterator>
#include <string>

#include "shared/command_bridge.h"
#include "shared/console.h"

int main(int argc, char** argv) {
    auto device = seq::open_standard_console();
    seq::Console console(*device, "PROBE");
    console.show_line("before");
    // "--stdin": the line is all of standard input, so that a test can hand
    // over bytes no argument can carry.
    std::string line = argc > 1 ? argv[1] : "";
    if (line == "--stdin") line.assign(std::istreambuf_iterator<char>(std::cin), {});
    const seq::CommandRun run = seq::run_command_line(console, line);
    if (failed(run.error)) console.error_stop(run.error);
    console.show_line(run.end == seq::CommandEnd::failed ? "after a failed command" : "after");
    return console.finish();
}
