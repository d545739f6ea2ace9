// A small program that uses the console the way a tool does, one scenario
// per run (argv[1]), for the screen tests to run in a real terminal and on
// pipes. Its module name in error reports is DRIVER.
#include <csignal>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "shared/console.h"
#include "platform/process/process_start.h"

namespace {

using seq::Console;

// The question-and-answer pair of every dialog test: the answers shown
// back, so that a test sees the value the console returned.
void dialog(Console& console) {
    console.clear_screen();
    console.show_line("TITLE");
    const std::string text = console.ask_text("Name");
    console.show_text("TEXT [");
    console.show_text(text);
    console.show_line("]");
    const seq::Number n = console.ask_number("Number");
    console.show_text("NUMBER");
    console.show_number(n);
    console.end_line();
}

void fit(Console& console) {
    console.clear_screen();
    console.show_text(std::string(60, 'a'));
    console.show_text(std::string(30, 'b'));  // does not fit behind 60: next row
    console.show_text(std::string(30, 'c'));  // fits behind 30
    console.end_line();
    console.show_text(std::string(80, 'd'));  // fills the row exactly
    console.end_line();                       // moves down once
    console.show_text(std::string(80, 'e'));
    console.show_text("f");  // a full row: goes to the next row
    console.end_line();
    for (float x : {1.0f, 10.0f, 100.0f, -1.0f, 1.5f}) console.show_number(x);
    console.end_line();
    console.show_text(std::string(100, 'g'));  // longer than a row, at column 1: written at once
    console.end_line();
    console.show_line("");
    console.show_line("end");
}

// Enough lines to scroll the text area several times.
void scroll(Console& console) {
    console.clear_screen();
    for (int i = 1; i <= 40; ++i) console.show_line("line " + std::to_string(i));
    console.show_text("last");
}

// The question near the bottom of the text area, so that a long answer
// scrolls it.
void bottom(Console& console) {
    console.clear_screen();
    for (int i = 1; i <= 22; ++i) console.show_line("line " + std::to_string(i));
    const std::string text = console.ask_text("Long");
    console.show_line("GOT " + std::to_string(text.size()) + " [" + text + "]");
}

// A prompt that, with its "? ", fills the row to the last column.
void full_prompt(Console& console) {
    console.clear_screen();
    const std::string text = console.ask_text(std::string(78, 'p'));
    console.show_line("GOT [" + text + "]");
}

void error_stop(Console& console) {
    console.clear_screen();
    console.show_text("half a row");
    console.at_step(0x0200'0003);
    console.error_stop(seq::DosError::file_not_found);
    console.show_line("not shown");  // nothing after a stop
}

void busy(Console& console) {
    console.clear_screen();
    console.show_line("working");
    // Stands for a tool's frame loop: a step, then the check for Ctrl+Break.
    for (int i = 0; i < 2000 && !console.check_break(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A child program writing to the terminal between hand_over and take_back.
void child(Console& console, const char* script) {
    console.clear_screen();
    console.show_text("before");
    console.end_line();
    console.hand_over();
    seq::spawn_and_wait({"/bin/sh", "-c", script});
    console.take_back();
    console.show_line("back");
    console.check_break();
}

// Ctrl+Break arriving while the tool is busy, on pipes.
void busy_interrupted(Console& console) {
    console.clear_screen();
    console.show_line("working");
    std::raise(SIGINT);
    if (!console.check_break()) console.show_line("no break");
}

// A failed allocation nobody catches, as under a memory limit.
void out_of_memory(Console& console) {
    console.clear_screen();
    console.show_line("about to fail");
    console.device().flush();
    throw std::bad_alloc();
}

void terminated(Console& console) {
    console.clear_screen();
    console.show_line("about to end");
    console.device().flush();
    std::raise(SIGTERM);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view scenario = argc > 1 ? argv[1] : "dialog";
    auto device = seq::open_standard_console();
    Console console(*device, "driver");

    if (scenario == "dialog") dialog(console);
    else if (scenario == "fit") fit(console);
    else if (scenario == "scroll") scroll(console);
    else if (scenario == "bottom") bottom(console);
    else if (scenario == "full-prompt") full_prompt(console);
    else if (scenario == "error") error_stop(console);
    else if (scenario == "busy") busy(console);
    else if (scenario == "child") child(console, "echo child line");
    else if (scenario == "child-interrupt")
        // The tool goes on waiting; the child gets the interrupt with its
        // default action and ends before "survived".
        child(console, "kill -INT $PPID; kill -INT $$; echo survived");
    else if (scenario == "busy-interrupted") busy_interrupted(console);
    else if (scenario == "child-bottom") child(console, "printf '\\033[25;1Hbottom'");
    else if (scenario == "terminated") terminated(console);
    else if (scenario == "out-of-memory") out_of_memory(console);
    else return 99;

    // Stands for the tool's open files: the stop closes them before the
    // closing prompt.
    return console.finish([] { std::ofstream("closed.txt") << "closed\n"; });
}
