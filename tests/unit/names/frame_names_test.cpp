/*
 * Checks how a frame number becomes a file name and how a range of frames is stepped through.
 * zero_pad picks the zeros that go between prefix and number text, and for_each_frame passes
 * numbers to a callback until the range ends or the callback returns false. The loop tests use the
 * frames helper, which turns the passes into a list to compare.
 */
#include <vector>

#include <gtest/gtest.h>

#include "shared/frame_names.h"

namespace seq {
namespace {

// The pad follows the value, not the length of its text: up to 9 gives three zeros, above 9 two,
// above 99 one, above 999 none. So 9.5 already gets two, and -2000 keeps three.
TEST(ZeroPad, LaterTestsWinBetweenTheBands) {
    const struct {
        Number n;
        std::string_view pad;
    } cases[] = {
        {0, "000"},    {7, "000"},    {9, "000"},   {9.5f, "00"},  {10, "00"},  {99, "00"},
        {99.5f, "0"},  {100, "0"},    {999, "0"},   {999.5f, ""},  {1000, ""},  {12345, ""},
        {-3, "000"},   {-2000, "000"}, {0.25f, "000"},
    };
    for (const auto& c : cases) EXPECT_EQ(zero_pad(c.n), c.pad) << c.n;
}

TEST(FrameNames, PaddedUnpaddedAndBaseNames) {
    const struct {
        std::string_view prefix;
        Number n;
        std::string_view padded;
        std::string_view unpadded;
    } cases[] = {
        {"ABCD", 7, "ABCD0007.TGA", "ABCD7.TGA"},
        {"ABCD", 42, "ABCD0042.TGA", "ABCD42.TGA"},
        {"ABCD", 123, "ABCD0123.TGA", "ABCD123.TGA"},
        {"ABCD", 1234, "ABCD1234.TGA", "ABCD1234.TGA"},
        {"ABCD", 12345, "ABCD12345.TGA", "ABCD12345.TGA"},
        {"ABCD", 0, "ABCD0000.TGA", "ABCD0.TGA"},
        {"ABCD", -3, "ABCD000-3.TGA", "ABCD-3.TGA"},
        {"ABCD", 2.5f, "ABCD0002.5.TGA", "ABCD2.5.TGA"},
        {"ABCD", 9.5f, "ABCD009.5.TGA", "ABCD9.5.TGA"},
        {"abcd", 7, "abcd0007.TGA", "abcd7.TGA"},
        {"ABCDE", 7, "ABCDE0007.TGA", "ABCDE7.TGA"},
        {"", 7, "0007.TGA", "7.TGA"},
        {"ABCD", 12345678, "ABCD1.234568E+07.TGA", "ABCD1.234568E+07.TGA"},
        {"A B\\", 1, "A B\\0001.TGA", "A B\\1.TGA"},  // no check here: plain text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_name(c.prefix, c.n), c.padded);
        EXPECT_EQ(unpadded_frame_name(c.prefix, c.n), c.unpadded);
        EXPECT_EQ(frame_base_name(c.prefix, c.n) + ".TGA", c.padded);
    }
    EXPECT_EQ(frame_number_text(-3), "-3");
    EXPECT_EQ(frame_number_text(0.5f), ".5");
}

// The number is stored before the size is tested, so the pass that returns false is still in the
// list.
std::vector<Number> frames(Number first, Number last, Number step, std::size_t stop_after = 100) {
    std::vector<Number> seen;
    for_each_frame(first, last, step, [&](Number n) {
        seen.push_back(n);
        return seen.size() < stop_after;
    });
    return seen;
}

TEST(FrameLoop, BothEndsIncludedInEitherDirection) {
    EXPECT_EQ(frames(1, 3, 1), (std::vector<Number>{1, 2, 3}));
    EXPECT_EQ(frames(3, 3, 1), (std::vector<Number>{3}));
    EXPECT_EQ(frames(5, 3, 1), (std::vector<Number>{}));
    EXPECT_EQ(frames(5, 3, -1), (std::vector<Number>{5, 4, 3}));
    EXPECT_EQ(frames(3, 5, -1), (std::vector<Number>{}));
    EXPECT_EQ(frames(1, 2, 0.5f), (std::vector<Number>{1, 1.5f, 2}));
    EXPECT_EQ(frames(-2, 0, 1), (std::vector<Number>{-2, -1, 0}));
    EXPECT_EQ(frame_name("ABCD", frames(1, 2, 0.5f)[1]), "ABCD0001.5.TGA");
}

TEST(FrameLoop, SinglePrecisionSteps) {
    // 0.1 is not exact in single precision: ten steps add up past 1 and the
    // pass for "1" never comes.
    const auto tenths = frames(0, 1, 0.1f);
    ASSERT_EQ(tenths.size(), 10u);
    Number n = 0;
    for (Number f : tenths) {
        EXPECT_EQ(f, n);
        // Rounding errors build up with each addition, so the expected value is summed the same
        // way. The volatile store drops any extra precision before the next pass.
        const volatile Number next = n + 0.1f;
        n = next;
    }
}

TEST(FrameLoop, ALoopThatCannotMoveRunsItsPassOnceAndEnds) {
    // In single precision 16777216 + 1 rounds back to 16777216, so the loop must end once the
    // number stands still.
    EXPECT_EQ(frames(16777215, 16777300, 1), (std::vector<Number>{16777215, 16777216}));
    EXPECT_EQ(frames(7, 10, 0), (std::vector<Number>{7}));
    EXPECT_EQ(frames(7, 10, 0, 1), (std::vector<Number>{7}));
}

TEST(FrameLoop, TheBodyEndsItEarly) {
    EXPECT_EQ(frames(1, 10, 1, 3), (std::vector<Number>{1, 2, 3}));
}

}  // namespace
}  // namespace seq
