/*
 * Checks how a Targa header, image ID and footer are read, and which headers the viewer accepts.
 * The reading tests build the bytes by hand, write them to a temporary folder, open them by name
 * and compare the header that was filled in. Several then read on from the returned reader,
 * because it must stand right behind the image ID, where the colour map or pixel data begins. One
 * test runs the same bytes through a reader over memory and expects equal results; the last one
 * checks headers made without any file.
 */
#include "viewer/tga_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <tuple>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "tests/unit/viewer/tga_bytes.h"

namespace seq {
namespace {

using test::TempDir;
using test::TgaFields;
using test::write_file;

// Reads the next bytes of the file, to show where the reader left it.
std::string next_bytes(SeekableReader& file, std::size_t count) {
    std::string out(count, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    // The string starts at full length and shrinks to what was really read, so the end of the file
    // gives "" instead of zero bytes. The read moves the reader on: a second call returns the
    // bytes after these.
    out.resize(file.read({p, count}));
    return out;
}

// One value holding the header fields, so that two headers compare in a single expectation. A
// field missing from this list would go uncompared in MemoryReadsLikeTheFile.
auto fields_of(const TgaHeader& h) {
    return std::tuple(h.id_length, h.cmap_type, h.image_type, h.cmap_first, h.cmap_length, h.cmap_entry_bits,
                      h.x_origin, h.y_origin, h.width, h.height, h.pixel_bits, h.descriptor, h.image_id,
                      h.extension_offset, h.developer_offset, h.signature);
}

// The values differ from one another and from zero, so a field read from the wrong offset or with
// its bytes swapped shows. The negative ones show that x_origin and height are read as signed. The
// image ID stays empty, which keeps the header at 18 bytes.
TgaFields distinct_fields() {
    TgaFields f;
    f.cmap_type = 1;
    f.image_type = 9;
    f.cmap_first = 0x1234;
    f.cmap_length = 0xFEDC;
    f.cmap_entry_bits = 24;
    f.x_origin = -2;
    f.y_origin = 300;
    f.width = 40000;  // above the signed range: read unsigned
    f.height = -5;
    f.pixel_bits = 8;
    f.descriptor = 0x28;
    return f;
}

TEST(TgaHeader, EighteenByteFileReadsEveryFieldAndNoFooter) {
    TempDir dir;
    write_file(dir / "A.TGA", test::tga_header_bytes(distinct_fields()));
    TgaHeader h{};
    auto file = tga_open_header((dir / "A.TGA").string(), h);
    ASSERT_TRUE(file);
    EXPECT_EQ(h.id_length, 0);
    EXPECT_EQ(h.cmap_type, 1);
    EXPECT_EQ(h.image_type, 9);
    EXPECT_EQ(h.cmap_first, 0x1234);
    EXPECT_EQ(h.cmap_length, 0xFEDC);
    EXPECT_EQ(h.cmap_entry_bits, 24);
    EXPECT_EQ(h.x_origin, -2);
    EXPECT_EQ(h.y_origin, 300);
    EXPECT_EQ(h.width, 40000);
    EXPECT_EQ(h.height, -5);
    EXPECT_EQ(h.pixel_bits, 8);
    EXPECT_EQ(h.descriptor, 0x28);
    EXPECT_EQ(h.extension_offset, 0u);
    EXPECT_EQ(h.developer_offset, 0u);
    EXPECT_EQ(h.signature, (std::array<char, 18>{}));
    EXPECT_EQ(h.image_id[0], '\0');
    // The header is the whole file, so nothing is left to read.
    EXPECT_EQ(next_bytes(*file, 4), "");
}

TEST(TgaHeader, LongestImageIdIsReadAndTerminatedAndTheFileLeftBehindIt) {
    TempDir dir;
    TgaFields f;
    // 255 is the most that the one length byte can state. The ID array therefore needs a 256th
    // place for the closing zero, checked below at index 255.
    f.image_id = std::string(255, 'i');
    write_file(dir / "A.TGA", test::tga_header_bytes(f) + "DATA");
    TgaHeader h{};
    auto file = tga_open_header((dir / "A.TGA").string(), h);
    ASSERT_TRUE(file);
    EXPECT_EQ(h.id_length, 255);
    EXPECT_EQ(std::string(h.image_id.data()), std::string(255, 'i'));
    EXPECT_EQ(h.image_id[255], '\0');
    EXPECT_EQ(next_bytes(*file, 4), "DATA");
}

TEST(TgaHeader, VersionTwoFooterIsKeptAndTheFileLeftAfterTheId) {
    TempDir dir;
    TgaFields f;
    f.image_id = "ID";
    // The file has 18 + 2 + 6 + 26 = 52 bytes. The footer starts at offset 26, yet after it has
    // been read the reader must be back at offset 20, where PIXELS begins.
    write_file(dir / "A.TGA", test::tga_header_bytes(f) + "PIXELS" +
                                  test::tga_footer_bytes(0x11223344, 0x55667788));
    TgaHeader h{};
    auto file = tga_open_header((dir / "A.TGA").string(), h);
    ASSERT_TRUE(file);
    EXPECT_EQ(h.extension_offset, 0x11223344u);
    EXPECT_EQ(h.developer_offset, 0x55667788u);
    EXPECT_EQ(std::string(h.signature.data()), "TRUEVISION-XFILE.");
    EXPECT_EQ(h.signature[17], '\0');
    EXPECT_EQ(next_bytes(*file, 6), "PIXELS");
}

// Each text misses the signature in its own way: a comma for the full stop, lower case, a line
// feed in place of the E, a text cut after 15 characters and padded with zeros, and 18 bytes of
// FF. The offsets must stay zero too, although the file holds values in their place.
TEST(TgaHeader, ForeignOrNearMissFootersLeaveTheFooterFieldsZero) {
    for (std::string signature : std::vector<std::string>{"TRUEVISION-XFILE,", "truevision-xfile.", "TRUEVISION-XFIL\n.",
                                  "TRUEVISION-XFIL", std::string(18, '\xff')}) {
        SCOPED_TRACE(signature);
        TempDir dir;
        write_file(dir / "A.TGA", test::tga_header_bytes({}) + "PIXELS" +
                                      test::tga_footer_bytes(0x11223344, 0x55667788, signature));
        TgaHeader h{};
        auto file = tga_open_header((dir / "A.TGA").string(), h);
        ASSERT_TRUE(file);
        EXPECT_EQ(h.extension_offset, 0u);
        EXPECT_EQ(h.developer_offset, 0u);
        EXPECT_EQ(h.signature, (std::array<char, 18>{}));
        EXPECT_EQ(next_bytes(*file, 6), "PIXELS");
    }
}

TEST(TgaHeader, ShortFilesLeaveWhatTheyDoNotSupplyZero) {
    TempDir dir;
    // Under 26 bytes: no footer, no error.
    std::string twenty = test::tga_header_bytes(distinct_fields()) + "XY";
    write_file(dir / "B.TGA", twenty);
    TgaHeader h{};
    auto file = tga_open_header((dir / "B.TGA").string(), h);
    ASSERT_TRUE(file);
    EXPECT_EQ(h.width, 40000);
    EXPECT_EQ(h.extension_offset, 0u);
    EXPECT_EQ(next_bytes(*file, 2), "XY");

    // Four bytes: cmap_first gets only its low byte, the rest stays zero.
    write_file(dir / "C.TGA", std::string("\x00\x01\x09\x34", 4));
    // A fresh header, so that nothing read from B.TGA can pass for a value of this file.
    TgaHeader c{};
    ASSERT_TRUE(tga_open_header((dir / "C.TGA").string(), c));
    EXPECT_EQ(c.image_type, 9);
    EXPECT_EQ(c.cmap_first, 0x34);
    EXPECT_EQ(c.cmap_length, 0);
    EXPECT_EQ(c.width, 0);
    EXPECT_EQ(c.descriptor, 0);

    // An image ID longer than the file: what is there, then zeros.
    std::string cut = test::tga_header_bytes({});
    // Byte 0 is the ID length: it promises 10 bytes where only the three of "abc" follow. The
    // comparison below stops at the first zero, so it also shows that the ID is terminated.
    cut[0] = 10;
    write_file(dir / "D.TGA", cut + "abc");
    TgaHeader d{};
    ASSERT_TRUE(tga_open_header((dir / "D.TGA").string(), d));
    EXPECT_EQ(std::string(d.image_id.data()), "abc");
}

TEST(TgaHeader, NamesAreTakenAsTheyStandElseLookedUpIgnoringCase) {
    TempDir dir;
    write_file(dir / "ABCD0007.TGA", test::tga_header_bytes({}));
    write_file(dir / "a long Linux name.tga", test::tga_header_bytes({}));
    // A folder whose name matches exactly must still be refused, as must a missing frame, a
    // missing folder and an empty name.
    std::filesystem::create_directory(dir / "FRAMES.TGA");
    TgaHeader h{};
    EXPECT_TRUE(tga_open_header((dir / "abcd0007.tga").string(), h));
    EXPECT_TRUE(tga_open_header((dir / "ABCD0007.TGA").string(), h));
    EXPECT_TRUE(tga_open_header((dir / "a long Linux name.tga").string(), h));
    EXPECT_FALSE(tga_open_header((dir / "ABCD0008.TGA").string(), h));
    EXPECT_FALSE(tga_open_header((dir / "NODIR" / "ABCD0007.TGA").string(), h));
    EXPECT_FALSE(tga_open_header((dir / "FRAMES.TGA").string(), h));
    EXPECT_FALSE(tga_open_header("", h));
}

// The file is only read, so a frame without write permission is shown.
TEST(TgaHeader, ReadOnlyFileIsOpened) {
    TempDir dir;
    TgaFields f;
    f.width = 7;
    write_file(dir / "RO.TGA", test::tga_header_bytes(f));
    // No write bit is left, so opening the file for writing as well would be refused to an
    // ordinary user.
    ASSERT_EQ(chmod((dir / "RO.TGA").c_str(), 0444), 0);
    TgaHeader h{};
    ASSERT_TRUE(tga_open_header((dir / "RO.TGA").string(), h));
    EXPECT_EQ(h.width, 7);
}

// Bytes in memory read exactly like the same bytes in a file: header,
// footer, where the reader is left, and seeks and skips past the end.
TEST(TgaHeader, MemoryReadsLikeTheFile) {
    TgaFields id;
    id.image_id = std::string(255, 'i');
    // The sizes are 18, 277, 50, 4 and 0 bytes: a bare header, the longest ID, a footer, a header
    // cut short and an empty file.
    const std::string files[] = {
        test::tga_header_bytes(distinct_fields()),
        test::tga_header_bytes(id) + "DATA",
        test::tga_header_bytes({}) + "PIXELS" + test::tga_footer_bytes(0x11223344, 0x55667788),
        std::string("\x00\x01\x09\x34", 4),
        "",
    };
    TempDir dir;
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        write_file(dir / "A.TGA", bytes);
        TgaHeader from_file{};
        auto file = tga_open_header((dir / "A.TGA").string(), from_file);
        ASSERT_TRUE(file);
        // The reader is given a pointer into the string, which stays alive and unchanged in the
        // array for the whole pass.
        MemoryReader memory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        TgaHeader from_memory{};
        tga_read_header(memory, from_memory);

        EXPECT_EQ(memory.size(), file->size());
        EXPECT_EQ(fields_of(from_memory), fields_of(from_file));
        // Both readers continue from where reading the header left them, so equal bytes here mean
        // equal positions.
        EXPECT_EQ(next_bytes(memory, 8), next_bytes(*file, 8));
        for (SeekableReader* reader : {static_cast<SeekableReader*>(&memory), static_cast<SeekableReader*>(&*file)}) {
            // Seeking beyond the end succeeds; only the read after it comes back empty.
            EXPECT_TRUE(reader->seek(bytes.size() + 10));
            EXPECT_EQ(next_bytes(*reader, 4), "");
            EXPECT_TRUE(reader->seek(1));
            EXPECT_TRUE(reader->skip(2));
            // Seek 1 plus skip 2 is offset 3. The four-byte file has one byte left there, 0x34.
            // The size test keeps substr from throwing on the empty file, where 3 lies beyond the
            // end.
            EXPECT_EQ(next_bytes(*reader, 2), bytes.size() > 3 ? bytes.substr(3, 2) : "");
            // The sum would wrap: from offset 5 it would come out as 4. The skip must fail instead
            // of moving backwards.
            EXPECT_FALSE(reader->skip(UINT64_MAX));
        }
    }
}

// 0 means accepted, -1 refused. Types 1, 2 and 3 and their run-length forms 9, 10 and 11 pass, but
// 1 and 9 only with a map. A cmap_type above 1 is refused even with a good image type. The other
// fields stay zero, so the result here rests on these two alone.
TEST(TgaHeader, CheckAcceptsWhatTheViewerCanShow) {
    struct Case {
        std::uint8_t cmap_type, image_type;
        int expected;
    };
    const Case cases[] = {
        {0, 2, 0},   {0, 3, 0},   {0, 10, 0},  {0, 11, 0},  {1, 1, 0},   {1, 9, 0},
        {1, 2, 0},   {1, 3, 0},   {1, 10, 0},  // a map on a true-colour or grey image is skipped
        {0, 1, -1},  {0, 9, -1},                // colour-mapped without a map
        {0, 0, -1},  {0, 4, -1},  {0, 8, -1},  {0, 12, -1}, {0, 32, -1}, {0, 33, -1},
        {2, 2, -1},  {255, 3, -1},
    };
    for (const Case& c : cases) {
        TgaHeader h{};
        h.cmap_type = c.cmap_type;
        h.image_type = c.image_type;
        // On failure the two types are printed as int, since a std::uint8_t would come out as a
        // character.
        EXPECT_EQ(tga_check_header(h), c.expected)
            << "cmap_type " << int{c.cmap_type} << " image_type " << int{c.image_type};
    }
}

}  // namespace
}  // namespace seq
