#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/number.h"

namespace {

using seq::number_text;

struct Case {
    float value;
    const char* text;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class NumberText : public testing::TestWithParam<Case> {};

TEST_P(NumberText, FormatsAsTheOriginal) { EXPECT_EQ(number_text(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Table, NumberText,
    testing::Values(
        // The rows of the format's own table.
        Case{0.0f, " 0"}, Case{5.0f, " 5"}, Case{-5.0f, "-5"}, Case{1000.0f, " 1000"}, Case{0.5f, " .5"},
        Case{-0.25f, "-.25"}, Case{12.25f, " 12.25"}, Case{0.1f, " .1"}, Case{2.0f / 3.0f, " .6666667"},
        Case{0.0000001f, " .0000001"}, Case{0.00000015f, " 1.5E-07"}, Case{0.00000001f, " 1E-08"},
        Case{9999999.0f, " 9999999"}, Case{10000000.0f, " 1E+07"}, Case{12345678.0f, " 1.234568E+07"},
        Case{-1234567.8f, "-1234568"},
        // Negative zero gets the blank.
        Case{-0.0f, " 0"},
        // Seven nines that round up carry into a new leading digit: 0.01 is
        // stored as 9.999999776482582E-03, 1E+11 as 99999997952.
        Case{0.01f, " .01"}, Case{1e11f, " 1E+11"}, Case{1e-6f, " .000001"},
        // The eighth digit alone decides: .9999999403953552 rounds down.
        Case{0.99999997f, " .9999999"},
        // Carry inside the digits.
        Case{1.9999999f, " 2"}, Case{123.45678f, " 123.4568"},
        // Whole numbers with trailing zeros stay whole up to seven places.
        Case{1200000.0f, " 1200000"}, Case{120000000.0f, " 1.2E+08"},
        // Large and tiny ends of the single range.
        Case{std::numeric_limits<float>::max(), " 3.402823E+38"},
        Case{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}, Case{1e-10f, " 1E-10"},
        Case{-3.5e-5f, "-.000035"}, Case{1.5e-6f, " .0000015"}, Case{0.000001234567f, " 1.234567E-06"},
        Case{1.0f / 3.0f, " .3333333"}, Case{16777216.0f, " 1.677722E+07"}, Case{65535.0f, " 65535"}));

TEST(NumberText, ValuesOutsideTheRangeAreNamed) {
    EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), " Inf");
    EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()), "-Inf");
    EXPECT_EQ(number_text(std::nanf("")), " NaN");
}

TEST(TrimLeft, RemovesOnlyLeadingBlanks) {
    EXPECT_EQ(seq::trim_left("  ABCD "), "ABCD ");
    EXPECT_EQ(seq::trim_left("   "), "");
    EXPECT_EQ(seq::trim_left(""), "");
    EXPECT_EQ(seq::trim_left("\tA"), "\tA");  // only code 32 is a blank here
    EXPECT_EQ(seq::trim_left(seq::number_text(7)), "7");
}

}  // namespace
