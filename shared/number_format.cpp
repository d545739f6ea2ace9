// The number format: at most seven significant digits. They come from the
// value's exact double widening written with sixteen digits, rounded on the
// eighth of those digits alone; a value whose sixteen digits already rounded
// up to ...5 therefore rounds up again, as the original format did, where a
// direct seven-digit rounding of the exact value would not.
#include "shared/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace seq {

namespace {

constexpr int kept_digits = 7;

struct Decimal {
    std::string digits;  // significant digits, no leading or trailing zeros ("0" for zero)
    int exponent = 0;    // the value is digits x 10^exponent
};

void drop_trailing_zeros(Decimal& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
}

Decimal seven_digits(double magnitude) {
    if (magnitude == 0) return {"0", 0};

    // "d.ddddddddddddddde+XX": sixteen significant digits, correctly rounded.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15e", magnitude);
    Decimal d;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits.push_back(*p);
    const int leading_power = std::atoi(p + 1);
    d.exponent = leading_power - static_cast<int>(d.digits.size() - 1);
    drop_trailing_zeros(d);

    if (d.digits.size() > kept_digits) {
        const int dropped = static_cast<int>(d.digits.size()) - kept_digits;
        const bool round_up = d.digits[kept_digits] >= '5';
        d.digits.resize(kept_digits);
        d.exponent += dropped;
        if (round_up) {
            std::size_t i = kept_digits;
            while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
            if (i > 0) {
                ++d.digits[i - 1];
            } else {
                // Seven nines became 10000000: one digit 1, a place further left.
                d.digits.assign(1, '1');
                d.exponent += kept_digits;
            }
        }
        drop_trailing_zeros(d);
    }
    return d;
}

std::string exponent_form(const Decimal& d, int p) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    const int power = p - 1;
    text += 'E';
    text += power >= 0 ? '+' : '-';
    const int magnitude = std::abs(power);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

}  // namespace

std::string number_text(Number x) {
    // Arithmetic on answers may leave the single range; such a value has no
    // digits, so it is named rather than shown as garbage.
    if (std::isnan(x)) return " NaN";
    std::string text = std::signbit(x) && x != 0 ? "-" : " ";
    if (std::isinf(x)) return text + "Inf";

    const Decimal d = seven_digits(std::fabs(static_cast<double>(x)));
    const int k = static_cast<int>(d.digits.size());
    const int p = d.exponent + k;

    if (std::abs(d.exponent) > kept_digits || p > kept_digits) {
        text += exponent_form(d, p);
    } else if (p <= 0) {
        text += '.';
        text.append(static_cast<std::size_t>(-p), '0');
        text += d.digits;
    } else if (k <= p) {
        text += d.digits;
        text.append(static_cast<std::size_t>(p - k), '0');
    } else {
        text.append(d.digits, 0, static_cast<std::size_t>(p));
        text += '.';
        text.append(d.digits, static_cast<std::size_t>(p));
    }
    return text;
}

std::string_view trim_left(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace seq
