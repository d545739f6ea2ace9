#include "shared/sequence_tool.h"

#include "platform/process/process_start.h"
#include "shared/command_bridge.h"
#include "shared/command_tally.h"
#include "shared/dry_run.h"
#include "shared/interpreter_session.h"
#include "shared/stop_report.h"

namespace seq {

const std::string_view maker_block[5] = {
    "                 Frame Sequence Utilities for Targa Animators",
    "                 Version 1.0",
    "                 Copyright (c) 2026 The Frame Sequence Tools authors",
    "                 Free software under the MIT License: see LICENSE",
    "                 Questions and fixes: see the README",
};

namespace {

void show_title_block(Console& console, const TitleBlock& title) {
    console.show_line(title.title_line);
    console.show_line("");
    console.show_line(title.description_line);
    console.show_line("");
    for (std::string_view line : maker_block) console.show_line(line);
    for (int i = 0; i < title.blank_lines; ++i) console.show_line("");
}

// The location in an error report names the phase and the step in it: the
// question of the dialog, the pass of the frame loop.
constexpr unsigned dialog_location = 0x0100'0000;
constexpr unsigned prepare_location = 0x0180'0000;
constexpr unsigned loop_location = 0x0200'0000;
constexpr unsigned summary_location = 0x0300'0000;
constexpr unsigned step_mask = 0x00ff'ffff;

}  // namespace

FrameRange ask_frame_range(Console& console, std::string_view first_prompt,
                           std::string_view last_prompt) {
    FrameRange range;
    range.first = console.ask_number(first_prompt);
    range.last = console.ask_number(last_prompt);
    range.step = 1;
    return range;
}

namespace {

// The run itself, on the console device; the console is gone (its output
// written) when it returns.
struct ToolEnd {
    int exit_code = 0;
    std::optional<Console::StopCause> error_stop;
};

ToolEnd run_on(SequenceTool& tool, ConsoleDevice& device, const ToolArguments& arguments) {
    Console console(device, tool.module_name());
    console.give_answers(arguments.answers);
    CommandTally tally;
    // Ends (and waits for) a resident interpreter before the console goes.
    InterpreterSession interpreter;
    std::optional<DryRun> dry;
    if (arguments.dry_run) dry.emplace(console);
    const auto finish = [&] {
        const int code = console.finish([&] { tool.close_files(); });
        const bool some_failed = dry ? dry->something_would_fail() : tally.failed() > 0;
        return ToolEnd{code == 0 && some_failed ? commands_failed_exit_code : code, console.error_stop_cause()};
    };
    // A Ctrl+Break that arrived while the step failed is what ended it (an
    // interrupted open is no full disk), so it wins over the error.
    const auto stops_on = [&](DosError error, std::string_view subject) {
        if (!failed(error)) return false;
        if (!console.check_break()) console.error_stop(error, subject);
        return true;
    };
    const auto stops_on_step = [&](const StepResult& step) { return stops_on(step.error, step.subject); };

    console.at_step(dialog_location);
    console.clear_screen();
    show_title_block(console, tool.title());
    const FrameRange range = tool.dialog(console);
    if (console.check_break()) return finish();
    console.at_step(prepare_location);
    if (stops_on_step(dry ? dry->prepare(tool) : tool.prepare(console)) || console.check_break()) return finish();

    unsigned long pass = 0;
    // An All or Keep all answered at one frame's copy holds for every later
    // frame of the run: their lines carry it as a switch, and so does the
    // failure line, which names the line as run.
    OverwriteChoice overwrite_choice = OverwriteChoice::none;
    const auto one_frame = [&](Number n) {
        if (console.check_break()) return false;
        console.at_step(loop_location + static_cast<unsigned>(++pass & step_mask));
        if (dry) return !stops_on_step(dry->frame(tool, n)) && !console.stopped();
        FrameStep step = tool.frame(console, n);
        if (stops_on_step(step) || console.stopped()) return false;
        if (step.command_line) {
            // A switch with no room left in the line is left off: COPY then
            // asks again, as before the choice, rather than the run stopping
            // at a line that fits.
            const std::string_view handed_on = overwrite_switch(overwrite_choice);
            if (step.command_line->size() + handed_on.size() <= max_command_line)
                *step.command_line += handed_on;
            const CommandRun run = interpreter.run(
                console, *step.command_line,
                tool.clears_after_frame() ? Console::Cursor::cleared_next
                                          : Console::Cursor::where_the_child_left_it);
            if (stops_on(run.error, *step.command_line)) return false;
            // One Ctrl+Break ends the whole run, whether it reached the tool
            // or only the command the tool was waiting for.
            if (run.end == CommandEnd::interrupted) {
                console.break_stop();
                return false;
            }
            if (run.choice != OverwriteChoice::none) overwrite_choice = run.choice;
            tally.count(*step.command_line, run.end);
            if (console.check_break()) return false;
            if (run.end == CommandEnd::failed && stops_on(tool.after_command(run.exit_status), *step.command_line))
                return false;
        }
        if (tool.clears_after_frame()) console.clear_screen();
        return !console.stopped();
    };
    if (tool.runs_backwards()) {
        for_each_frame_reversed(range.first, range.last, range.step, one_frame,
                                [&] { return !console.check_break(); });
    } else {
        for_each_frame(range.first, range.last, range.step, one_frame);
    }
    if (console.stopped()) return finish();

    console.at_step(summary_location);
    // A dry run's lines stay on the screen above its summary.
    if (!dry) console.clear_screen();
    if (!stops_on_step(tool.summary(console))) {
        if (dry) dry->show_closing_line();
        else if (tally.has_line()) console.show_line(tally.line());
    }
    return finish();
}

}  // namespace

StepResult check_command_prefix(std::string_view prefix) {
    return {check_command_name(prefix), std::string(prefix)};
}

int run_tool(SequenceTool& tool, std::string_view program_name, const ToolArguments& arguments) {
    // Set before the first command starts, so that every wait for one sees
    // how it ended.
    take_default_child_signal();
    auto device = open_standard_console();
    const ToolEnd end = run_on(tool, *device, arguments);
    const std::optional<std::string> lost_output = device->lost_output();
    device.reset();  // the terminal as it was

    int exit_code = end.exit_code;
    if (end.error_stop)
        write_to_standard_error(stop_report_line(program_name, end.error_stop->subject, end.error_stop->error));
    if (lost_output) {
        write_to_standard_error(lost_output_line(program_name, *lost_output));
        // The file work went on as asked; only what it showed is lost.
        if (!end.error_stop && exit_code != break_exit_code) exit_code = lost_output_exit_code;
    }
    return exit_code;
}

}  // namespace seq
