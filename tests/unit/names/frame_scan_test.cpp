/*
 * Checks the way back from file names to frames, and what is reported about them. parse_frame_name
 * splits a name into prefix and number, group_frame_sequences gathers names into sequences, and
 * sequence_line words one sequence with its gaps and doubled frames. find_sequence, has_frame and
 * frame_before answer questions about a grouped result, and scan_folder fills the same kind of
 * list from a directory. Except for the folder test, the cases work on plain strings and touch no
 * disk.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/frame_names.h"
#include "shared/frame_scan.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq {
namespace {

// Every name the tools make for a typed number, padded or not, reads back
// as that prefix and that number.
TEST(FrameScanNames, TheToolsOwnNamesReadBack) {
    // The values cover each pad width, both signs and fractions, but stay within seven digits: a
    // number such as 12345678 is written with an exponent, which parse_scan_number refuses.
    const Number numbers[] = {0, 7, 9, 42, 99, 100, 999, 1000, 1234, 12345, 9999999,
                              -3, -12, -1000, 2.5f, 9.5f, 99.5f, 999.5f, 0.5f, 0.25f, -0.5f, -2.5f};
    // "A-B" and "AB.CD" hold a sign and a point of their own, which must stay in the prefix, and
    // the empty prefix makes the number start the name.
    for (std::string_view prefix : {"ABCD", "abcd", "X", "", "A-B", "AB.CD"}) {
        for (Number n : numbers) {
            // The expected value goes through the number's text, so both sides are compared in the
            // scan's own number type, not as Number.
            const auto expected = parse_scan_number(frame_number_text(n));
            ASSERT_TRUE(expected) << frame_number_text(n);
            // Unpadded, a fraction below 1 has nothing before its point
            // (ABCD.5.TGA), which reads as the prefix "ABCD." and frame 5;
            // no tool makes such a name (a rename refuses the second dot).
            std::vector<std::string> names = {frame_name(prefix, n)};
            // 0 and -0.5 are still tried unpadded: "ABCD0.TGA" has a digit, and "ABCD-.5.TGA" has
            // a sign before its point that ties the fraction to the number.
            if (!(n > 0 && n < 1)) names.push_back(unpadded_frame_name(prefix, n));
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                const auto parts = parse_frame_name(name);
                ASSERT_TRUE(parts);
                EXPECT_EQ(parts->prefix, prefix);
                EXPECT_EQ(parts->number, *expected);
                EXPECT_EQ(scan_number_text(parts->number), scan_number_text(*expected));
            }
        }
    }
}

TEST(FrameScanNames, WhatIsAFrameAndWhatIsNot) {
    const struct {
        std::string_view name;
        std::optional<std::string_view> prefix;  // nothing: no frame
        std::string_view number;
    } cases[] = {
        {"abcd0007.tga", "abcd", "7"},
        {"ABCD0007.Tga", "ABCD", "7"},
        {"ABCD07.TGA", "ABCD", "7"},            // the digits before the dot, whatever their pad
        {"AB-0007.TGA", "AB-", "7"},            // no number text starts with 0 after its sign
        {"ABCD000.5.TGA", "ABCD", "0.5"},
        {"ABCD000-.5.TGA", "ABCD", "-0.5"},
        {"ABCD.5.TGA", "ABCD.", "5"},            // unpadded below 1 reads as a whole number
        {"ABCD999999999999999999.TGA", "ABCD", "999999999999999999"},
        {"ABCD1000000000000000000.TGA", std::nullopt, ""},  // 19 digits
        {"BLACK.TGA", std::nullopt, ""},
        {".TGA", std::nullopt, ""},
        {"0007.TGA.BAK", std::nullopt, ""},
        {"ABCD0007.IFL", std::nullopt, ""},
        {"ABCD0007TGA", std::nullopt, ""},
        {"ABCD0007.TG", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = parse_frame_name(c.name);
        // This has to hold before the values are read: past it, parts and c.prefix are either both
        // set or both empty, so the skip below also protects *c.prefix.
        ASSERT_EQ(parts.has_value(), c.prefix.has_value());
        if (!parts) continue;
        EXPECT_EQ(parts->prefix, *c.prefix);
        EXPECT_EQ(scan_number_text(parts->number), c.number);
    }
}

TEST(FrameScanNumbers, OrderIsTheOrderOfTheValues) {
    const char* rising[] = {"-12", "-3", "-2.5", "-.5", "0", ".25", ".5", "1", "1.05", "1.5", "2", "10", "99.5", "100"};
    // Comparing neighbours is enough to fix the order of the whole list. "1.05" before "1.5" shows
    // that the digits after the point count by their place; read as whole numbers, 05 and 5 would
    // tie.
    for (std::size_t i = 0; i + 1 < std::size(rising); ++i) {
        const auto a = parse_scan_number(rising[i]);
        const auto b = parse_scan_number(rising[i + 1]);
        ASSERT_TRUE(a && b) << rising[i] << " " << rising[i + 1];
        EXPECT_LT(*a, *b) << rising[i] << " " << rising[i + 1];
        EXPECT_LT(a->value(), b->value());
    }
    // Zeros in front and at the end of the fraction do not change the number, so padded and
    // unpadded spellings can meet in one frame.
    EXPECT_EQ(parse_scan_number("0002.50"), parse_scan_number("2.5"));
    EXPECT_FALSE(parse_scan_number("1.234568E+07"));
    EXPECT_FALSE(parse_scan_number("AB7"));
}

std::vector<std::string> lines_of(std::vector<std::string> names) {
    std::vector<std::string> lines;
    for (const FrameSequence& sequence : group_frame_sequences(std::move(names)))
        lines.push_back(sequence_line(sequence));
    return lines;
}

// In the first case the numbers 1, 2, 4, 5 and 7 give five frames from 1 to 7 with 3 and 6
// missing. The count is of frames, not files: the case with ranges has eight files but only four
// frames.
TEST(FrameScanLines, OneLinePerSequenceWithItsGaps) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> lines;
    } cases[] = {
        {"gaps, and names of no sequence left out",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0004.TGA", "ABCD0005.TGA", "ABCD7.TGA", "BLACK.TGA", "ANIM.IFL"},
         {"ABCD: 1 to 7, 5 frames, missing 3, 6"}},
        {"padded and unpadded spellings are one frame",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD2.TGA", "abcd0003.tga"},
         {"ABCD: 1 to 3, 3 frames, none missing; more than one file for 2"}},
        {"case twins are one frame, the prefix spelled as the first name in byte order",
         {"abcd0001.tga", "ABCD0001.TGA", "abcd0002.tga"},
         {"ABCD: 1 to 2, 2 frames, none missing; more than one file for 1"}},
        {"runs of frames with two files are ranges",
         {"ABCD0001.TGA", "ABCD0002.TGA", "ABCD0003.TGA", "ABCD0005.TGA", "ABCD1.TGA", "ABCD2.TGA", "ABCD3.TGA",
          "ABCD5.TGA"},
         {"ABCD: 1 to 5, 4 frames, missing 4; more than one file for 1 to 3, 5"}},
        {"fractions count as frames but fill no whole gap",
         {"ABCD0001.TGA", "ABCD0001.5.TGA", "ABCD0003.TGA", "ABCD0003.5.TGA"},
         {"ABCD: 1 to 3.5, 4 frames, missing 2"}},
        {"a fraction first: the gaps start at the next whole frame",
         {"ABCD000.5.TGA", "ABCD0003.TGA"},
         {"ABCD: 0.5 to 3, 2 frames, missing 1 to 2"}},
        {"negative frames",
         {"ABCD000-2.TGA", "ABCD0000.TGA", "ABCD0002.TGA", "ABCD-2.TGA"},
         {"ABCD: -2 to 2, 3 frames, missing -1, 1; more than one file for -2"}},
        {"several sequences in the order of their prefixes ignoring case",
         {"wxyz0001.tga", "ABCD0001.TGA", "Mnop0005.TGA", "Mnop0009.TGA"},
         {"ABCD: 1 to 1, 1 frame, none missing", "Mnop: 5 to 9, 2 frames, missing 6 to 8",
          "wxyz: 1 to 1, 1 frame, none missing"}},
        {"a long gap is one range", {"ABCD0001.TGA", "ABCD1000.TGA"}, {"ABCD: 1 to 1000, 2 frames, missing 2 to 999"}},
        {"an empty prefix", {"0001.TGA", "0002.TGA"}, {"(no prefix): 1 to 2, 2 frames, none missing"}},
        {"control bytes of a prefix cannot steer the terminal",
         {"AB\x1b[2J0001.TGA"},
         {"AB\\x1b[2J: 1 to 1, 1 frame, none missing"}},
        {"no frames at all", {"BLACK.TGA", "README"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(c.names), c.lines) << c.what;
}

TEST(FrameScanGaps, WhichFrameHoldsAGap) {
    const auto sequences =
        group_frame_sequences({"ABCD0001.TGA", "abcd2.tga", "ABCD0004.TGA", "ABCD0004.5.TGA", "ABCD0008.TGA"});
    // The prefix is matched whole and ignoring case: "abCD" finds the sequence, while "ABC", only
    // the start of it, gives null.
    const FrameSequence* abcd = find_sequence(sequences, "abCD");
    ASSERT_TRUE(abcd);
    EXPECT_FALSE(find_sequence(sequences, "ABC"));

    const struct {
        Number n;
        bool exists;
        // The frame before is strictly smaller, so 4 yields abcd2.tga and not itself. The number
        // asked for need not exist: 100 yields the last frame, 8, and anything up to the first
        // frame yields null.
        const char* before;  // the name of the frame before, or null
    } cases[] = {
        {0, false, nullptr}, {1, true, nullptr},  {2, true, "ABCD0001.TGA"}, {3, false, "abcd2.tga"},
        {4, true, "abcd2.tga"}, {4.5f, true, "ABCD0004.TGA"}, {5, false, "ABCD0004.5.TGA"},
        {8, true, "ABCD0004.5.TGA"}, {100, false, "ABCD0008.TGA"}, {-7, false, nullptr},
        {1.5e7f, false, "ABCD0008.TGA"},  // an exponent form: compared by value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(frame_number_text(c.n));
        EXPECT_EQ(has_frame(*abcd, c.n), c.exists);
        const ScannedFrame* before = frame_before(*abcd, c.n);
        // Both pointers must be null or both set here, because c.before is compared as a string
        // below.
        ASSERT_EQ(before != nullptr, c.before != nullptr);
        if (before) {
            EXPECT_EQ(before->names.front(), c.before);
        }
    }
}

// The folder is read the way the tools read it: found ignoring case,
// hidden files, folders and what is no ordinary file left out, a link
// counted as what it points to.
TEST(FrameScanFolder, ReadsTheOrdinaryFilesOfTheFolder) {
    test::TempDir dir;
    const auto frames = dir / "Frames";
    std::filesystem::create_directory(frames);
    // Frame 3 exists only as a hidden file, so it has to show up as missing.
    for (const char* name : {"ABCD0001.TGA", "ABCD0002.TGA", ".ABCD0003.TGA", "ABCD0005.TGA"})
        test::write_file(frames / name, "frame");
    // A folder with a frame's name must not count as frame 4.
    std::filesystem::create_directory(frames / "ABCD0004.TGA");
    // This link leads to an ordinary file, so it counts and makes 6 the last frame.
    std::filesystem::create_symlink(frames / "ABCD0001.TGA", frames / "ABCD0006.TGA");
    // Nothing named "gone" is ever created, so this link leads nowhere and frame 7 must not
    // appear.
    std::filesystem::create_symlink(frames / "gone", frames / "ABCD0007.TGA");

    std::vector<FrameSequence> sequences;
    ASSERT_EQ(scan_folder((dir / "FRAMES").string(), sequences), DosError::none);
    ASSERT_EQ(sequences.size(), 1u);
    // Frames 1, 2, 5 and 6 remain: four frames, with 3 and 4 as one gap. Had the dangling link
    // counted, the range would run to 7.
    EXPECT_EQ(sequence_line(sequences[0]), "ABCD: 1 to 6, 4 frames, missing 3 to 4");

    // A folder that does not exist and a path that names a file give the same error.
    EXPECT_EQ(scan_folder((dir / "missing").string(), sequences), DosError::path_not_found);
    EXPECT_EQ(scan_folder((frames / "ABCD0001.TGA").string(), sequences), DosError::path_not_found);
}

}  // namespace
}  // namespace seq
