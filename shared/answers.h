// How an answer line becomes a value.
//
// Text answers: leading blanks and tabs skipped; a double quote starts a
// quoted answer kept exactly up to the closing quote (or the line end), after
// which only blanks and tabs may follow; otherwise everything up to the end,
// trailing blanks removed, and a comma makes the line unacceptable.
//
// Number answers: a decimal number with optional sign, point and E or D
// exponent, blanks and tabs inside it ignored (1 000 is 1000); &H hex, &O or
// & octal; a type mark (! # % &) may follow; nothing else may follow. No
// number at all is 0. Rounded to single precision; a magnitude too large
// for it is an overflow, which asks again after the line "Overflow".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/number.h"

namespace seq {

// The text answer, or nothing when the line must be typed again.
std::optional<std::string> parse_text_answer(std::string_view line);

struct NumberAnswer {
    enum class Kind { value, redo, overflow } kind = Kind::value;
    Number value = 0;
};
NumberAnswer parse_number_answer(std::string_view line);

}  // namespace seq
