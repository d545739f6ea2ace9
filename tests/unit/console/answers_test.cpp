/*
 * Checks how a typed line becomes a text or number answer, by comparing seq::parse_text_answer and
 * seq::parse_number_answer with tables of lines and expected results. Each table feeds a
 * parameterized suite; the three number tables share one test body. Plain tests then add overlong
 * and binary lines, a round trip through seq::number_text, and random lines. The random generators
 * have fixed seeds, so a failure comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "shared/answers.h"
#include "shared/number.h"

namespace {

using seq::NumberAnswer;
using Kind = NumberAnswer::Kind;

// An empty optional and an optional holding "" are different expectations: a line of blanks is
// accepted as empty text, while AB,CD is refused.
struct TextCase {
    std::string line;
    std::optional<std::string> answer;  // nothing: "Redo from start"
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TextCase. PrintToString quotes and escapes the line, which keeps tabs readable in a failure
// message.
void PrintTo(const TextCase& c, std::ostream* os) { *os << testing::PrintToString(c.line); }

class TextAnswer : public testing::TestWithParam<TextCase> {};

TEST_P(TextAnswer, FollowsTheAnswerRules) {
    EXPECT_EQ(seq::parse_text_answer(GetParam().line), GetParam().answer) << "line [" << GetParam().line << "]";
}

// Leading blanks and tabs are both dropped. A comma outside quotes refuses the whole line, even as
// its last character; inside quotes, closed or open, it is text.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextAnswer,
    testing::Values(TextCase{"   ABCD   ", "ABCD"}, TextCase{"AB,CD", std::nullopt},
                    TextCase{"\"AB,CD\"", "AB,CD"}, TextCase{"", ""}, TextCase{"    ", ""},
                    TextCase{"\t ABCD", "ABCD"}, TextCase{"AB CD", "AB CD"},
                    // Only code 32 is removed at the end.
                    TextCase{"ABCD\t", "ABCD\t"},
                    // Quoted: kept exactly, blanks and tabs may follow, nothing else.
                    TextCase{"  \"  AB  \"  \t", "  AB  "}, TextCase{"\"AB\" x", std::nullopt},
                    TextCase{"\"AB\",", std::nullopt}, TextCase{"\"\"", ""},
                    // An open quote runs to the end of the line.
                    TextCase{"\"AB, CD ", "AB, CD "},
                    // A quote that does not start the answer is an ordinary character.
                    TextCase{"AB\"CD", "AB\"CD"}, TextCase{",", std::nullopt},
                    TextCase{"ABCD,", std::nullopt}));

// Cases that expect redo or overflow leave value at 0, and the test body does not compare it for
// them.
struct NumberCase {
    std::string line;
    Kind kind;
    float value = 0;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << testing::PrintToString(c.line); }

class NumberAnswerRules : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberAnswerRules, FollowsTheAnswerRules) {
    const NumberAnswer a = seq::parse_number_answer(GetParam().line);
    EXPECT_EQ(a.kind, GetParam().kind) << "line [" << GetParam().line << "]";
    if (GetParam().kind == Kind::value) {
        // The comparison is exact, so a result one rounding step away from the nearest float
        // fails.
        EXPECT_EQ(a.value, GetParam().value) << "line [" << GetParam().line << "]";
    }
}

constexpr float float_max = std::numeric_limits<float>::max();

// Missing parts count as zero: "1E" is 1, and "-" and "." are 0. The limits follow rounding to
// nearest: 3.4028235E38 lies closest to float_max, while 3.4028236E38 is past the halfway point to
// 2^128 and overflows. 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one,
// 16777216. A huge exponent on a zero is still 0.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberAnswerRules,
    testing::Values(
        NumberCase{"12", Kind::value, 12}, NumberCase{" -3 ", Kind::value, -3}, NumberCase{"1.5", Kind::value, 1.5f},
        NumberCase{"1E3", Kind::value, 1000}, NumberCase{"1 2", Kind::value, 12}, NumberCase{"", Kind::value, 0},
        NumberCase{"  \t ", Kind::value, 0}, NumberCase{"12abc", Kind::redo}, NumberCase{"12,13", Kind::redo},
        NumberCase{"abc", Kind::redo}, NumberCase{"1E40", Kind::overflow},
        // Blanks and tabs between the characters of a number are ignored.
        NumberCase{"1 000", Kind::value, 1000}, NumberCase{"- 3", Kind::value, -3},
        NumberCase{"1 . 5 E 1", Kind::value, 15}, NumberCase{"\t7\t", Kind::value, 7},
        // Signs, points and exponents.
        NumberCase{"+4", Kind::value, 4}, NumberCase{"1d3", Kind::value, 1000}, NumberCase{"1D+3", Kind::value, 1000},
        NumberCase{"1e-2", Kind::value, 0.01f}, NumberCase{".5", Kind::value, 0.5f}, NumberCase{"5.", Kind::value, 5},
        NumberCase{"0.1", Kind::value, 0.1f}, NumberCase{"1E", Kind::value, 1}, NumberCase{"-", Kind::value, 0},
        NumberCase{".", Kind::value, 0}, NumberCase{"007", Kind::value, 7},
        NumberCase{"1.2.3", Kind::redo}, NumberCase{"--3", Kind::redo}, NumberCase{"E5", Kind::redo},
        NumberCase{"1E3E3", Kind::redo}, NumberCase{"1,", Kind::redo},
        // Single-precision limits: rounded to nearest, infinity is an overflow.
        NumberCase{"3.4E38", Kind::value, 3.4e38f}, NumberCase{"3.4028235E38", Kind::value, float_max},
        NumberCase{"3.4028236E38", Kind::overflow}, NumberCase{"-1E39", Kind::overflow},
        NumberCase{"1E99999999999999999999", Kind::overflow},
        NumberCase{"100000000000000000000000000000000000000000", Kind::overflow},
        NumberCase{"0E99999", Kind::value, 0}, NumberCase{"1E-50", Kind::value, 0},
        NumberCase{"1E-99999999999999", Kind::value, 0},
        NumberCase{"1.4E-45", Kind::value, std::numeric_limits<float>::denorm_min()},
        NumberCase{"16777217", Kind::value, 16777216}, NumberCase{"0.000000000000000000000000000000000000001",
                                                                  Kind::value, 1e-39f}));

// Up to 16 bits the digits are read as a signed 16-bit number: &HFFFF is 65535 - 65536 = -1. A
// value that needs more bits, or a trailing &, makes it 32 bits wide, so &H10000 is 65536 and
// &HFFFF& is 65535; beyond 32 bits it overflows. Without a letter the digits are octal: &17 is 8 +
// 7 = 15, and &8 is refused. Unlike in decimals, a blank inside is refused.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, NumberAnswerRules,
    testing::Values(NumberCase{"&H10", Kind::value, 16}, NumberCase{"&h1f", Kind::value, 31},
                    NumberCase{"&HFFFF", Kind::value, -1}, NumberCase{"&H8000", Kind::value, -32768},
                    NumberCase{"&H7FFF", Kind::value, 32767}, NumberCase{"&HFFFF&", Kind::value, 65535},
                    NumberCase{"&H10000", Kind::value, 65536}, NumberCase{"&HFFFFFFFF", Kind::value, -1},
                    NumberCase{"&H100000000", Kind::overflow}, NumberCase{"&HFFFFFFFFFFFFFFFFFFFF", Kind::overflow},
                    NumberCase{"&O17", Kind::value, 15}, NumberCase{"&17", Kind::value, 15},
                    NumberCase{"&o777", Kind::value, 511}, NumberCase{" &H10 ", Kind::value, 16},
                    NumberCase{"&HFFFF%", Kind::value, -1}, NumberCase{"&H10000%", Kind::overflow},
                    NumberCase{"&H", Kind::redo}, NumberCase{"&", Kind::redo}, NumberCase{"&8", Kind::redo},
                    NumberCase{"&H 1", Kind::redo}, NumberCase{"&HG", Kind::redo}, NumberCase{"-&H1", Kind::redo}));

// The mark % asks for a whole number from -32768 to 32767: a fraction is a redo, a whole number
// out of range an overflow. The value decides, not the spelling, so 1E3% is 1000.
INSTANTIATE_TEST_SUITE_P(
    TypeMarks, NumberAnswerRules,
    testing::Values(NumberCase{"12%", Kind::value, 12}, NumberCase{"12!", Kind::value, 12},
                    NumberCase{"12#", Kind::value, 12}, NumberCase{"12&", Kind::value, 12},
                    NumberCase{"1.5!", Kind::value, 1.5f}, NumberCase{"1.5#", Kind::value, 1.5f},
                    NumberCase{"1E3% ", Kind::value, 1000}, NumberCase{"-32768%", Kind::value, -32768},
                    NumberCase{"40000&", Kind::value, 40000},
                    // A mark that does not suit the number.
                    NumberCase{"1.5%", Kind::redo}, NumberCase{"1.5&", Kind::redo}, NumberCase{"32768%", Kind::overflow},
                    NumberCase{"1E10&", Kind::overflow},
                    // Marks stand directly behind a number, once.
                    NumberCase{"12 %", Kind::redo}, NumberCase{"12%%", Kind::redo}, NumberCase{"%", Kind::redo},
                    NumberCase{"12%3", Kind::redo}));

TEST(NumberAnswer, HostileLinesAreRefusedWithoutHarm) {
    EXPECT_EQ(seq::parse_number_answer(std::string(100000, '9')).kind, Kind::overflow);
    EXPECT_EQ(seq::parse_number_answer("." + std::string(100000, '0') + "1").value, 0);
    // The length 2 keeps the zero byte in the string; without it the line would end at "1" and be
    // a valid number.
    EXPECT_EQ(seq::parse_number_answer(std::string("1\0", 2)).kind, Kind::redo);
    EXPECT_EQ(seq::parse_number_answer("\xff\xfe").kind, Kind::redo);
}

// What the console shows, typed back as an answer, shows the same again:
// the number format and the number answer agree on every finite value.
TEST(NumberAnswer, ShownNumbersReadBackToTheSameText) {
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        float x;
        // Random bit patterns spread the samples over all exponents, very small numbers included,
        // which evenly drawn values would hardly reach. memcpy reads the bits as a float without
        // breaking the aliasing rules.
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        const std::string shown = seq::number_text(x);
        const NumberAnswer back = seq::parse_number_answer(shown);
        ASSERT_EQ(back.kind, Kind::value) << shown;
        // The texts are compared, not x with back.value, so the test holds even where the shown
        // text carries fewer digits than the float.
        ASSERT_EQ(seq::number_text(back.value), shown);
    }
}

TEST(Answers, RandomLinesGiveAnAnswerOrARedoAndNothingElse) {
    std::mt19937 random(678);
    const std::string alphabet = " \t0123456789+-.,eEdDhHoO&!#%\"abc";
    for (int i = 0; i < 100000; ++i) {
        // Lengths run from 0 to 11, so the empty line is drawn too.
        std::string line(random() % 12, ' ');
        for (char& c : line) c = alphabet[random() % alphabet.size()];
        const NumberAnswer n = seq::parse_number_answer(line);
        if (n.kind == Kind::value) {
            ASSERT_TRUE(std::isfinite(n.value)) << line;
        } else {
            // Redo and overflow both leave value at 0.
            ASSERT_EQ(n.value, 0) << line;
        }
        // An unquoted answer that was accepted has no comma in it.
        const auto text = seq::parse_text_answer(line);
        // Quoted text may keep its commas, so a line with a quote anywhere is left out.
        if (text && line.find('"') == std::string::npos) {
            ASSERT_EQ(text->find(','), std::string::npos) << line;
        }
    }
}

}  // namespace
