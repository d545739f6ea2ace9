// Frame names: prefix + zero pad + frame number text + ".TGA".
//
// Names are plain concatenations: no blank, separator or length limit is
// added and the prefix keeps its case (ABCD and 7 give ABCD0007.TGA).
#pragma once

#include <string>
#include <string_view>

#include "shared/number.h"

namespace seq {

// "000" below 10, "00" from above 9 below 100, "0" from above 99 below 1000,
// "" above 999; four tests in that order, each one that holds replacing the
// earlier result, so 9.5 gets "00" and negative numbers "000".
std::string_view zero_pad(Number n);

// number_text without the leading blank of a non-negative number.
std::string frame_number_text(Number n);

std::string frame_name(std::string_view prefix, Number n);
std::string unpadded_frame_name(std::string_view prefix, Number n);
// prefix + zero pad + frame number text, no extension.
std::string frame_base_name(std::string_view prefix, Number n);

// The frame loop: N from first while N <= last (N >= last for a negative
// step), both ends included, N += step in single precision after each pass.
// The last frame and the step are copies. A loop that can no longer move
// (N + step == N, as from 16777216 on or with a step of 0) runs that pass
// once and ends instead of running for ever. body(N) returns false to end
// the loop early (a stop).
template <class Body>
void for_each_frame(Number first, Number last, Number step, Body&& body) {
    const Number end = last;
    const Number by = step;
    Number n = first;
    while (by < 0 ? n >= end : n <= end) {
        if (!body(n)) return;
        const volatile Number next = n + by;  // stored as a single, never wider
        if (next == n) return;
        n = next;
    }
}

}  // namespace seq
