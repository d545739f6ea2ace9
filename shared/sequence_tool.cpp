#include "shared/sequence_tool.h"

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

// The location in an error report names the phase and the pass of the frame
// loop in which the step failed.
constexpr unsigned dialog_location = 0x0100'0000;
constexpr unsigned loop_location = 0x0200'0000;
constexpr unsigned summary_location = 0x0300'0000;

}  // namespace

FrameRange ask_frame_range(Console& console, std::string_view first_prompt,
                           std::string_view last_prompt) {
    FrameRange range;
    range.first = console.ask_number(first_prompt);
    range.last = console.ask_number(last_prompt);
    range.step = 1;
    return range;
}

int run_tool(SequenceTool& tool, ConsoleDevice& device) {
    Console console(device, tool.module_name());
    const auto finish = [&] { return console.finish([&] { tool.close_files(); }); };
    const auto failed_at = [&](DosError error, unsigned location) {
        if (!failed(error)) return false;
        console.error_stop(error_number(error), location);
        return true;
    };

    console.clear_screen();
    show_title_block(console, tool.title());
    const FrameRange range = tool.dialog(console);
    if (console.check_break()) return finish();
    if (failed_at(tool.prepare(console), dialog_location)) return finish();

    unsigned pass = 0;
    const auto one_frame = [&](Number n) {
        if (console.check_break()) return false;
        ++pass;
        if (failed_at(tool.frame(console, n), loop_location + pass)) return false;
        if (console.stopped()) return false;  // a stop raised inside the step
        if (tool.clears_after_frame()) console.clear_screen();
        return !console.stopped();
    };
    if (tool.runs_backwards()) {
        // The numbers come from the ascending loop itself, so that a range
        // whose ends are not a whole number of steps apart yields the same
        // frames in reverse.
        std::vector<Number> frames;
        for_each_frame(range.first, range.last, range.step, [&](Number n) {
            frames.push_back(n);
            return true;
        });
        for (auto n = frames.rbegin(); n != frames.rend(); ++n)
            if (!one_frame(*n)) break;
    } else {
        for_each_frame(range.first, range.last, range.step, one_frame);
    }
    if (console.stopped()) return finish();

    console.clear_screen();
    failed_at(tool.summary(console), summary_location);
    return finish();
}

int run_tool(SequenceTool& tool) {
    auto device = open_standard_console();
    return run_tool(tool, *device);
}

}  // namespace seq
