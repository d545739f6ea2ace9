// A dry run (-n, --dry-run): the tool's dialog as usual, then each pass of
// the frame loop told rather than done, one line a frame in the tool's own
// terms ("COPY ABCD0007.TGA WXYZ0007.TGA", "erase ABCD0007.TGA"), marked
// where it would not go as asked. Nothing is changed and no command runs,
// so no board is asked either. Where the real run would stop (a missing
// frame of a renaming tool), the dry run stops with the same error stop;
// otherwise the tool's summary follows, then one line that counts what
// would fail, and the exit code is 1 when anything would.
#pragma once

#include <cstdint>

#include "platform/dosfs/dos_error.h"
#include "shared/console.h"
#include "shared/frame_forecast.h"
#include "shared/number.h"

namespace seq {

class SequenceTool;
struct StepResult;

class DryRun {
public:
    explicit DryRun(Console& console);

    // In place of the tool's prepare(): what it would make is told and
    // foreseen; a prepare() that only checks is run as it is.
    StepResult prepare(SequenceTool& tool);
    // One pass: its line, and the error the real run would stop with.
    StepResult frame(SequenceTool& tool, Number n);
    // After the tool's summary: "Dry run: 2 of 10 frames would fail", with
    // how many would keep an existing frame and how many would ask first.
    void show_closing_line();

    bool something_would_fail() const { return failing_ > 0; }

private:
    StepResult show(const FramePlan& plan);

    Console& console_;
    FrameForecast forecast_;
    std::uint64_t frames_ = 0;
    std::uint64_t failing_ = 0;
    std::uint64_t kept_ = 0;
    std::uint64_t asked_ = 0;
};

}  // namespace seq
