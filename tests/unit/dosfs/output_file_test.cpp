#include <sys/stat.h>

#include "platform/dosfs/dosfs.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using OutputFileTest = test::TempFolderTest;

TEST_F(OutputFileTest, WritesThroughItsBufferAndClosesOnce) {
    OutputFile file;
    ASSERT_EQ(file.create(at("ANIM.IFL")), DosError::none);
    std::string expected;
    for (int i = 0; i < 100; ++i) {  // 1400 bytes: the buffer fills twice
        const std::string line = "ABCD" + std::to_string(1000 + i) + ".TGA\r\n";
        expected += line;
        ASSERT_EQ(file.write(line), DosError::none);
    }
    EXPECT_EQ(contents("ANIM.IFL").size(), 2 * OutputFile::buffer_size);  // rest still buffered
    EXPECT_EQ(file.close(), DosError::none);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.close(), DosError::none);
    EXPECT_EQ(contents("ANIM.IFL"), expected);
}

TEST_F(OutputFileTest, CutsAnExistingFileEvenUnderAnotherCase) {
    make_file("anim.ifl", "old contents that must go");
    {
        OutputFile file;
        ASSERT_EQ(file.create(at("ANIM.IFL")), DosError::none);
    }  // closed by the destructor without a byte written
    EXPECT_EQ(listing(), (std::set<std::string>{"anim.ifl"}));
    EXPECT_EQ(contents("anim.ifl"), "");
}

TEST_F(OutputFileTest, MovedFileKeepsWriting) {
    OutputFile first;
    ASSERT_EQ(first.create(at("A.IFL")), DosError::none);
    ASSERT_EQ(first.write("one "), DosError::none);
    OutputFile second = std::move(first);
    EXPECT_FALSE(first.is_open());
    ASSERT_EQ(second.write("two"), DosError::none);
    EXPECT_EQ(second.close(), DosError::none);
    EXPECT_EQ(contents("A.IFL"), "one two");
}

TEST_F(OutputFileTest, FailuresOfCreate) {
    OutputFile file;
    EXPECT_EQ(file.create(at("NODIR/ANIM.IFL")), DosError::path_not_found);
    std::filesystem::create_directory(at("ANIM.IFL"));
    EXPECT_EQ(file.create(at("ANIM.IFL")), DosError::path_file_access_error);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.write("x"), DosError::illegal_function_call);
}

TEST(OutputFileDevice, AFullDiskIsDiskFull) {
    struct stat st;
    if (::stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
    OutputFile file;
    ASSERT_EQ(file.create("/dev/full"), DosError::none);
    EXPECT_EQ(file.write("short"), DosError::none);  // still in the buffer
    EXPECT_EQ(file.close(), DosError::disk_full);

    ASSERT_EQ(file.create("/dev/full"), DosError::none);
    EXPECT_EQ(file.write(std::string(OutputFile::buffer_size, 'x')), DosError::disk_full);
    EXPECT_EQ(file.close(), DosError::none);  // the lost bytes are not reported twice
}

}  // namespace
}  // namespace seq::dosfs
