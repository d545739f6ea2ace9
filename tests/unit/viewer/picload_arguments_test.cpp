/*
 * Checks how text arguments become a file name and an optional pair of 16-bit coordinates. One
 * test feeds single strings to parse_coordinate, the other runs whole argument lists through
 * parse_picload_arguments.
 */
#include "viewer/picload_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace seq {
namespace {

TEST(PicloadArguments, CoordinatesReadAsSixteenBitDecimals) {
    struct Case {
        const char* text;
        std::int16_t value;
    };
    // Leading blanks and tabs are skipped but a newline is not, and reading stops at the first
    // character that is no digit. 32768 wraps to -32768.
    const Case cases[] = {
        {"100", 100},   {"  \t50", 50},     {"+7", 7},         {"-32768", -32768},
        {"abc", 0},     {"", 0},            {"-", 0},          {"12abc", 12},
        {"1 2", 1},     {" -0", 0},         {"32768", -32768}, {"65537", 1},
        {"99999999999999999999", -1},  // wraps as 16 bits: the value mod 65,536 is 65,535
        {"\n5", 0},     {"--5", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_coordinate(c.text), c.value) << '"' << c.text << '"';
}

TEST(PicloadArguments, PositionCountsOnlyWhenBothAreGiven) {
    const char* one[] = {"picload", "ABCD0007"};
    const char* two[] = {"picload", "ABCD0007.TGA", "100"};
    const char* three[] = {"picload", "ABCD0007", "100", "50"};
    // Text without digits still counts as a given coordinate and reads as 0; arguments after the
    // fourth are ignored.
    const char* more[] = {"picload", "ABCD0007", "abc", "-50", "9", "9"};

    PicloadArguments a = parse_picload_arguments(2, one);
    EXPECT_EQ(a.file_name, "ABCD0007");
    EXPECT_FALSE(a.use_position);
    EXPECT_FALSE(parse_picload_arguments(3, two).use_position);
    PicloadArguments b = parse_picload_arguments(4, three);
    EXPECT_TRUE(b.use_position);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.y, 50);
    PicloadArguments c = parse_picload_arguments(6, more);
    EXPECT_TRUE(c.use_position);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, -50);
}

}  // namespace
}  // namespace seq
