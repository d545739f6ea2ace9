// BUMPSEQ's order, decided from where the names land: in this test's own
// folder, for prefixes spelled in several ways.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "shared/shift_order.h"
#include "tests/support/temp_dir.h"

namespace seq {
namespace {

class ShiftOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "f1");
        std::filesystem::create_directory(dir / "other");
        std::filesystem::create_directory_symlink("f1", dir / "link");
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir / "f1");
    }
    void TearDown() override { std::filesystem::current_path(saved); }

    static ShiftOrder decide(std::string_view from, std::string_view to, Number first, Number last,
                             Number shift) {
        return decide_shift_order(from, to, {first, last, 1}, shift, [] { return true; });
    }

    test::TempDir dir;
    std::filesystem::path saved;
};

TEST_F(ShiftOrderTest, OneFolderSpelledAnyWayRunsLastFirstWhenTargetsOvertake) {
    const std::string absolute = (dir / "f1" / "ABCD").string();
    for (const std::string& to : std::vector<std::string>{"ABCD", "abcd", "C:ABCD", ".\\ABCD", "./ABCD", "../f1/ABCD",
                                 "..\\F1\\abcd", "../link/ABCD", absolute}) {
        SCOPED_TRACE(to);
        EXPECT_TRUE(decide("ABCD", to, 1, 4, 1).backwards);
        EXPECT_TRUE(decide(to, "ABCD", 1, 4, 3).backwards);
        // Shifts that write only onto frames already copied, between the
        // frames, or past the range keep the ascending order.
        EXPECT_FALSE(decide("ABCD", to, 1, 4, -1).backwards);
        EXPECT_FALSE(decide("ABCD", to, 1, 4, 0.5f).backwards);
        EXPECT_FALSE(decide("ABCD", to, 1, 4, 4).backwards);
        EXPECT_FALSE(decide("ABCD", to, 1, 4, 0).backwards);
    }
}

TEST_F(ShiftOrderTest, OtherFoldersAndDrivesNeverMeet) {
    EXPECT_FALSE(decide("ABCD", "../other/ABCD", 1, 4, 1).backwards);
    EXPECT_FALSE(decide("ABCD", "WXYZ", 1, 4, 1).backwards);
}

// A name with a colon but no drive lands in the current folder, as the
// interpreter writes it; and where a folder cannot be found (another drive,
// a missing one, two twins and neither as typed) the names count as in one
// folder, compared as written, never as two folders.
TEST_F(ShiftOrderTest, NamesWhoseFolderCannotBeFoundAreComparedAsWritten) {
    std::filesystem::create_directory(dir / "f1" / "Twin");
    std::filesystem::create_directory(dir / "f1" / "twin");
    for (const char* prefix : {"1:AB", "_:AB", "D:AB", "missing/AB", "TWIN/AB"}) {
        SCOPED_TRACE(prefix);
        EXPECT_TRUE(decide(prefix, prefix, 1, 3, 1).backwards);
        EXPECT_FALSE(decide(prefix, prefix, 1, 3, -1).backwards);
    }
    EXPECT_TRUE(decide("1:AB", "1:ab", 1, 3, 1).backwards);
    EXPECT_TRUE(decide("missing/AB", "./missing\\ab", 1, 3, 1).backwards);
    EXPECT_FALSE(decide("ABCD", "missing/ABCD", 1, 4, 1).backwards);
}

// A fraction the sum rounds away behaves as the whole shift it becomes.
TEST_F(ShiftOrderTest, AShiftThatRoundsToAWholeNumberIsComparedByName) {
    EXPECT_TRUE(decide("ABCD", "ABCD", 1, 4, 1.0000001f).backwards);
}

// From 10000 on there is no pad: frame 22345 of A goes to A1 + 12345, which
// is frame 112345 of A, still to be copied when counting up.
TEST_F(ShiftOrderTest, DifferentPrefixesCanNameTheSameFiles) {
    const ShiftOrder order = decide("A", "A1", 1, 120000, -10000);
    EXPECT_EQ(order.error, DosError::none);
    EXPECT_TRUE(order.backwards);
    EXPECT_FALSE(decide("A", "A1", 1, 9000, -10000).backwards);
}

// Ranges of millions are decided without building their names, or refused
// before anything runs when only a comparison of every name could decide.
TEST_F(ShiftOrderTest, HugeRangesAreDecidedOrRefusedBeforeTheFirstFrame) {
    EXPECT_TRUE(decide("ABCD", "ABCD", 1, 16777216, 1).backwards);
    EXPECT_TRUE(decide("ABCD", "ABCD", 1, 16777216, 0.5f).backwards);
    EXPECT_FALSE(decide("ABCD", "ABCD", 1, 16777216, -1).backwards);
    EXPECT_EQ(decide("A", "A1", 1, 5'000'000, -10000).error, DosError::out_of_memory);
}

TEST_F(ShiftOrderTest, ALongComparisonCanBeBrokenOff) {
    int asked = 0;
    const ShiftOrder order = decide_shift_order("A", "A1", {1, 120000, 1}, -10000, [&] { return ++asked < 3; });
    EXPECT_TRUE(order.broken_off);
}

}  // namespace
}  // namespace seq
