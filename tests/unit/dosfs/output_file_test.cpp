#include <sys/stat.h>
#include <unistd.h>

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

// A list is an ordinary file that may be written: a read-only list (no
// owner write bit, root included: CI runs these tests as root), a link at
// its name (planted to have the list written elsewhere), a second name of
// another file (a hard link), a FIFO (whose open would wait) or a device is
// refused before anything is cut.
TEST_F(OutputFileTest, RefusesWhatIsNoWritableOrdinaryFile) {
    make_file("LOCKED.IFL", "a list kept");
    ::chmod(at("LOCKED.IFL").c_str(), 0444);
    make_file("outside.txt", "not the list's");
    ASSERT_EQ(::symlink(at("outside.txt").c_str(), at("LINKED.IFL").c_str()), 0);
    ASSERT_EQ(::symlink(at("nothing.txt").c_str(), at("DANGLING.IFL").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("FIFO.IFL").c_str(), 0644), 0);
    // A second name of a frame: writing the list would overwrite the frame.
    make_file("ABCD0002.TGA", "a frame");
    ASSERT_EQ(::link(at("ABCD0002.TGA").c_str(), at("HARD.IFL").c_str()), 0);

    for (const char* name : {"LOCKED.IFL", "LINKED.IFL", "DANGLING.IFL", "FIFO.IFL", "HARD.IFL", "/dev/null"}) {
        SCOPED_TRACE(name);
        OutputFile file;
        EXPECT_EQ(file.create(name[0] == '/' ? name : at(name)), DosError::path_file_access_error);
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(contents("LOCKED.IFL"), "a list kept");
    EXPECT_EQ(contents("outside.txt"), "not the list's");
    EXPECT_FALSE(exists("nothing.txt"));
    EXPECT_EQ(contents("ABCD0002.TGA"), "a frame");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0002.TGA", "DANGLING.IFL", "FIFO.IFL", "HARD.IFL",
                                                "LINKED.IFL", "LOCKED.IFL", "outside.txt"}));
}

}  // namespace
}  // namespace seq::dosfs
