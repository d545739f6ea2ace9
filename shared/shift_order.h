// In which order BUMPSEQ may copy frame n to frame n + shift without ever
// replacing a source frame before it has been copied.
//
// Copying first frame first is safe unless some pass writes a name that a
// later pass still has to read; then last frame first is, unless some pass
// also writes a name an earlier one reads. What counts is where the names
// land (folder identity and case-blind file name, read as the interpreter
// reads them), not how they are spelled; where a folder cannot be found the
// names count as in one folder, compared as they will be written. And for
// any two prefixes: from 10000 on the pad vanishes, so
// frame 10001 of A and frame 1 of A1 are both A10001.TGA.
//
// The usual case (both prefixes land in one folder with the same name
// start, a whole shift, whole frame numbers whose names are exact) is
// decided by arithmetic. Otherwise the names of the range are compared in
// a first walk whose memory is bounded: at most max_compared_frames frames
// (16 bytes each, 64 MiB). Beyond that, one name start with a positive
// shift runs last frame first, which is safe for it; two different name
// starts are "Out of memory" before anything runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/dosfs/dos_error.h"
#include "shared/sequence_tool.h"

namespace seq {

inline constexpr std::size_t max_compared_frames = std::size_t{4} << 20;

struct ShiftOrder {
    DosError error = DosError::none;  // out_of_memory; illegal_function_call when no order is safe
    bool backwards = false;
    bool broken_off = false;  // alive() said stop
};

// The target's number: a single-precision sum, so a tiny fraction of a
// shift can vanish into a whole number.
Number shifted(Number n, Number shift);

// alive() is asked now and then during a long comparison.
ShiftOrder decide_shift_order(std::string_view old_prefix, std::string_view new_prefix,
                              const FrameRange& range, Number shift,
                              const std::function<bool()>& alive);

}  // namespace seq
