// Fuzz target: text and number answers, from any answer line.
//
// Input: the answer line (answers hold at most 255 characters, but the
// parsers take any length, so none is cut here).
//
// Text answers: an accepted unquoted answer is the line from its first
// character that is no blank or tab, without trailing blanks, and holds no
// comma; a quoted one is a stretch of the line between the first quote and
// the next (or the line end), with only blanks and tabs after a closing
// quote; a refusal means a comma or something behind the closing quote.
//
// Number answers: the result is a value, "Redo from start" or "Overflow";
// a value is finite, a refusal carries 0. A line that holds only a decimal
// number (sign, digits, point, E or D exponent, blanks and tabs anywhere
// between) gives the nearest single-precision value of that number, as the
// C library reads the same digits, or an overflow exactly where that is
// infinite.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "shared/answers.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace seq;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void check_text(std::string_view line) {
    const std::optional<std::string> answer = parse_text_answer(line);
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::string_view rest = line.substr(i);
    if (!rest.empty() && rest[0] == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            FUZZ_CHECK(answer && *answer == rest.substr(1), "an open quote keeps the rest of the line");
            return;
        }
        const bool clean = rest.find_first_not_of(" \t", close + 1) == std::string_view::npos;
        FUZZ_CHECK(answer.has_value() == clean, "quoted answer accepted: %d", answer.has_value());
        if (answer) FUZZ_CHECK(*answer == rest.substr(1, close - 1), "quoted answer is not the quoted text");
        return;
    }
    const bool comma = rest.find(',') != std::string_view::npos;
    FUZZ_CHECK(answer.has_value() != comma, "a comma must make the answer unacceptable, and only it");
    if (!answer) return;
    std::string_view want = rest;
    while (!want.empty() && want.back() == ' ') want.remove_suffix(1);
    FUZZ_CHECK(*answer == want, "unquoted answer is not the line trimmed");
}

// The line's decimal number with the blanks and tabs taken out and D read as
// E, or nothing when the line is not a plain decimal number.
std::optional<std::string> plain_decimal(std::string_view line) {
    std::string c;
    for (char ch : line)
        if (!is_blank(ch)) c += ch == 'D' || ch == 'd' ? 'E' : ch;
    auto digit = [&](std::size_t i) { return i < c.size() && c[i] >= '0' && c[i] <= '9'; };
    std::size_t i = 0;
    if (i < c.size() && (c[i] == '+' || c[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < c.size(); ++i) {
        if (digit(i)) ++digits;
        else if (c[i] == '.' && !point) point = true;
        else break;
    }
    std::string number = c.substr(0, i);
    if ((digits > 0 || point) && i < c.size() && (c[i] == 'E' || c[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < c.size() && (c[j] == '+' || c[j] == '-')) ++j;
        std::size_t k = j;
        while (digit(k)) ++k;
        // "1E" and "1E-" are 1: an exponent without digits is 0.
        if (k > j) {
            number += 'e';
            number.append(c, i + 1, k - i - 1);
        }
        i = k;
    }
    if (i != c.size()) return std::nullopt;
    if (digits == 0) return std::string("0");  // "", "-" and "." are 0
    return number;
}

void check_number(std::string_view line) {
    const NumberAnswer answer = parse_number_answer(line);
    using Kind = NumberAnswer::Kind;
    FUZZ_CHECK(answer.kind == Kind::value || answer.kind == Kind::redo || answer.kind == Kind::overflow,
               "kind %d", static_cast<int>(answer.kind));
    FUZZ_CHECK(std::isfinite(answer.value), "value not finite");
    if (answer.kind != Kind::value) FUZZ_CHECK(answer.value == 0, "a refusal carries %g", answer.value);

    // The line editor takes at most 255 characters; past that an exponent
    // is held to a cap that only a line of 100,000 digits could get past.
    if (line.size() > 255) return;
    const std::optional<std::string> decimal = plain_decimal(line);
    if (!decimal) return;
    errno = 0;
    const float want = std::strtof(decimal->c_str(), nullptr);
    if (std::isinf(want)) {
        FUZZ_CHECK(answer.kind == Kind::overflow, "'%s' must overflow", decimal->c_str());
        return;
    }
    FUZZ_CHECK(answer.kind == Kind::value, "'%s' gave kind %d", decimal->c_str(), static_cast<int>(answer.kind));
    // Below the smallest normal single the two may round a denormal apart.
    if (std::fabs(want) < std::numeric_limits<float>::min())
        FUZZ_CHECK(std::fabs(answer.value) < std::numeric_limits<float>::min(), "'%s' gave %g", decimal->c_str(),
                   answer.value);
    else
        FUZZ_CHECK(answer.value == want, "'%s' gave %.9g, the nearest single is %.9g", decimal->c_str(),
                   answer.value, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    check_text(line);
    check_number(line);
    return 0;
}
