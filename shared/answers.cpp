// Answer lines to values.
//
// Choices where the original left room:
// - Type marks stand directly behind the number ("12%", not "12 %"). "!" and
//   "#" accept any value. "%" and "&" promise a whole number of 16 or 32
//   bits: a fraction behind them is refused (the line is typed again), a
//   whole number outside their range is an overflow.
// - &H and &O numbers are integers as in the original: 16 bits when the
//   value fits in four hex digits (&HFFFF is -1, &H8000 is -32768), 32 bits
//   when it does not or when an "&" mark follows (&HFFFF& is 65535,
//   &HFFFFFFFF is -1); beyond 32 bits it is an overflow. A "%" mark holds
//   them to 16 bits. No blanks inside them, and "&" without a digit is no
//   number.
// - A sign or a point with no digit ("-", ".") is the number 0, like the
//   empty line.
#include "shared/answers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace seq {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blanks(std::string_view line, std::size_t i) {
    while (i < line.size() && is_blank(line[i])) ++i;
    return i;
}

bool is_type_mark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// A number as read, before the type mark is applied.
struct Scanned {
    bool found = false;  // a number stood there (a mark may follow it)
    bool overflow = false;
    double value = 0;    // exact for &H/&O; already single-rounded for decimals
    bool radix = false;  // &H or &O
    std::uint64_t radix_bits = 0;
    std::size_t end = 0;  // just behind the last character of the number
};

// Decimal digits collected without the blanks between them.
struct DecimalText {
    bool negative = false;
    std::string digits;        // mantissa digits, point left out
    int fraction_digits = 0;   // how many of them stood behind the point
    long exponent = 0;
};

// Exponents are capped far beyond any single-precision value, so that a
// hostile digit string cannot overflow the counter.
constexpr long exponent_cap = 100000;

float decimal_value(const DecimalText& d, bool& overflow) {
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    std::string digits = d.digits.substr(first);
    const long power = d.exponent - d.fraction_digits;
    // Order of magnitude: the value lies below 10^order.
    const long order = static_cast<long>(digits.size()) + power;
    if (order > 40) {
        overflow = true;
        return 0;
    }
    if (order < -50) return 0;  // below the smallest single: underflow to zero

    std::string text = digits + "e" + std::to_string(power);
    float value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        if (order > 0) overflow = true;
        return 0;
    }
    if (std::isinf(value)) {
        overflow = true;
        return 0;
    }
    return d.negative ? -value : value;
}

Scanned scan_decimal(std::string_view line, std::size_t i) {
    Scanned s;
    DecimalText d;
    bool mantissa = false;  // a digit or a point was read
    bool point = false;
    std::size_t j = i;
    s.end = i;

    if (j < line.size() && (line[j] == '+' || line[j] == '-')) {
        d.negative = line[j] == '-';
        s.found = true;
        s.end = ++j;
    }
    for (;;) {
        const std::size_t k = skip_blanks(line, j);
        if (k >= line.size()) break;
        if (is_digit(line[k])) {
            d.digits.push_back(line[k]);
            if (point) ++d.fraction_digits;
        } else if (line[k] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        mantissa = true;
        s.end = j = k + 1;
    }
    if (mantissa) {
        std::size_t k = skip_blanks(line, j);
        if (k < line.size() && (line[k] == 'E' || line[k] == 'e' || line[k] == 'D' || line[k] == 'd')) {
            s.end = j = k + 1;
            bool exponent_negative = false;
            k = skip_blanks(line, j);
            if (k < line.size() && (line[k] == '+' || line[k] == '-')) {
                exponent_negative = line[k] == '-';
                s.end = j = k + 1;
            }
            long exponent = 0;
            for (k = skip_blanks(line, j); k < line.size() && is_digit(line[k]);
                 k = skip_blanks(line, j)) {
                exponent = std::min(exponent * 10 + (line[k] - '0'), exponent_cap);
                s.end = j = k + 1;
            }
            d.exponent = exponent_negative ? -exponent : exponent;
        }
    }
    s.found = s.found || mantissa;
    s.value = decimal_value(d, s.overflow);
    return s;
}

Scanned scan_radix(std::string_view line, std::size_t i) {
    Scanned s;
    s.radix = true;
    std::size_t j = i + 1;  // behind the "&"
    unsigned base = 8;
    if (j < line.size() && (line[j] == 'H' || line[j] == 'h')) {
        base = 16;
        ++j;
    } else if (j < line.size() && (line[j] == 'O' || line[j] == 'o')) {
        ++j;
    }
    constexpr std::uint64_t limit = 0xFFFF'FFFF;
    std::uint64_t value = 0;
    const std::size_t first_digit = j;
    for (; j < line.size(); ++j) {
        const char c = line[j];
        unsigned digit;
        if (is_digit(c)) digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
        if (value > limit) {
            s.overflow = true;
            value = limit + 1;  // keeps the product bounded while the digits run on
        }
    }
    if (j == first_digit) {
        s.end = i;  // no digit: nothing read, the "&" stays on the line
        return s;
    }
    s.found = true;
    s.radix_bits = value;
    s.end = j;
    return s;
}

std::int64_t as_signed(std::uint64_t bits, int width) {
    const std::uint64_t sign = std::uint64_t{1} << (width - 1);
    return bits & sign ? static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(sign << 1)
                       : static_cast<std::int64_t>(bits);
}

NumberAnswer redo() { return {NumberAnswer::Kind::redo, 0}; }
NumberAnswer overflow() { return {NumberAnswer::Kind::overflow, 0}; }

}  // namespace

std::optional<std::string> parse_text_answer(std::string_view line) {
    std::size_t i = skip_blanks(line, 0);
    if (i < line.size() && line[i] == '"') {
        const auto close = line.find('"', i + 1);
        if (close == std::string_view::npos) return std::string(line.substr(i + 1));
        if (skip_blanks(line, close + 1) != line.size()) return std::nullopt;
        return std::string(line.substr(i + 1, close - i - 1));
    }
    std::string_view answer = line.substr(i);
    if (answer.find(',') != std::string_view::npos) return std::nullopt;
    const auto last = answer.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view{} : answer.substr(0, last + 1));
}

NumberAnswer parse_number_answer(std::string_view line) {
    const std::size_t i = skip_blanks(line, 0);
    if (i == line.size()) return {};

    Scanned s = i < line.size() && line[i] == '&' ? scan_radix(line, i) : scan_decimal(line, i);

    char mark = 0;
    if (s.found && s.end < line.size() && is_type_mark(line[s.end])) mark = line[s.end++];
    if (skip_blanks(line, s.end) != line.size()) return redo();
    if (s.overflow) return overflow();

    double value = s.value;
    if (s.radix) {
        if (mark == '%' && s.radix_bits > 0xFFFF) return overflow();
        const int width = mark == '&' || s.radix_bits > 0xFFFF ? 32 : 16;
        value = static_cast<double>(as_signed(s.radix_bits, width));
    } else if (mark == '%' || mark == '&') {
        if (value != std::trunc(value)) return redo();
        const double low = mark == '%' ? -32768.0 : -2147483648.0;
        const double high = mark == '%' ? 32767.0 : 2147483647.0;
        if (value < low || value > high) return overflow();
    }
    return {NumberAnswer::Kind::value, static_cast<Number>(value)};
}

}  // namespace seq
