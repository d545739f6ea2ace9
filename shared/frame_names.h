// Frame names: prefix + zero pad + frame number text + ".TGA".
//
// Names are plain concatenations: no blank, separator or length limit is
// added and the prefix keeps its case (ABCD and 7 give ABCD0007.TGA).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The frames of for_each_frame, last first, without holding them all (a
// range may have millions): a first walk keeps the number at the start of
// every block, then each block is walked forwards again and handed out
// backwards. The numbers are exactly the forward loop's, so a range whose
// ends are not a whole number of steps apart gives the same frames.
// alive() is asked once a block during the first walk, so a long one can
// be broken off; body(N) returns false to end early.
template <class Body, class Alive>
void for_each_frame_reversed(Number first, Number last, Number step, Body&& body, Alive&& alive) {
    constexpr std::size_t block = 4096;
    std::vector<Number> starts;
    std::size_t count = 0;
    bool broken_off = false;
    for_each_frame(first, last, step, [&](Number n) {
        if (count % block == 0) {
            if (!alive()) {
                broken_off = true;
                return false;
            }
            starts.push_back(n);
        }
        ++count;
        return true;
    });
    if (broken_off) return;
    std::vector<Number> numbers;
    numbers.reserve(std::min(count, block));
    for (std::size_t b = starts.size(); b-- > 0;) {
        const std::size_t in_block = std::min(block, count - b * block);
        numbers.clear();
        Number n = starts[b];
        for (std::size_t i = 0; i < in_block; ++i) {
            numbers.push_back(n);
            const volatile Number next = n + step;  // as the forward loop stores it
            n = next;
        }
        for (std::size_t i = in_block; i-- > 0;)
            if (!body(numbers[i])) return;
    }
}

}  // namespace seq
