#include "shared/dry_run.h"

#include <string>

#include "shared/sequence_tool.h"

namespace seq {

// A tool whose passes only name command lines does nothing itself in
// frame(): the line it names, if any, is what the pass would do.
FramePlan SequenceTool::plan_frame(Console& console, Number n) {
    FrameStep step = frame(console, n);
    if (!step.command_line) return FramePlan::nothing();
    return FramePlan::command(std::move(*step.command_line));
}

DryRun::DryRun(Console& console) : console_(console), forecast_(console.device().interactive()) {}

StepResult DryRun::prepare(SequenceTool& tool) {
    if (const auto plan = tool.prepare_plan()) return show(*plan);
    return tool.prepare(console_);
}

StepResult DryRun::frame(SequenceTool& tool, Number n) {
    ++frames_;
    return show(tool.plan_frame(console_, n));
}

StepResult DryRun::show(const FramePlan& plan) {
    const Forecast forecast = forecast_.foresee(plan);
    std::string line = plan.shown();
    // A pass with nothing to do and nothing to say shows no line.
    if (line.empty()) return DosError::none;
    if (!forecast.note.empty()) {
        line += "  (" + forecast.note;
        if (forecast.outcome == Forecast::Outcome::stops) line += ": the run would stop here";
        line += ")";
    }
    console_.show_line(line);
    switch (forecast.outcome) {
    case Forecast::Outcome::as_asked: break;
    case Forecast::Outcome::kept:
    case Forecast::Outcome::kept_read_only: ++kept_; break;
    case Forecast::Outcome::asked: ++asked_; break;
    case Forecast::Outcome::fails: ++failing_; break;
    case Forecast::Outcome::stops: return {forecast.error, forecast.subject};
    }
    return DosError::none;
}

void DryRun::show_closing_line() {
    std::string line = "Dry run: " + std::to_string(failing_) + " of " + std::to_string(frames_) +
                       (frames_ == 1 ? " frame would fail" : " frames would fail");
    if (kept_ > 0 || asked_ > 0) line += ";";
    if (kept_ > 0) line += " " + std::to_string(kept_) + " would keep a frame";
    if (kept_ > 0 && asked_ > 0) line += ",";
    if (asked_ > 0) line += " " + std::to_string(asked_) + " would ask";
    console_.show_line(line);
}

}  // namespace seq
