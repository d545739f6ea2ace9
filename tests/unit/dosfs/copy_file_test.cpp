#include <sys/stat.h>

#include <cerrno>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/move_noreplace.h"
#include "tests/unit/dosfs/temp_folder.h"

namespace seq::dosfs {
namespace {

using CopyFileTest = test::TempFolderTest;

mode_t permissions(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(CopyFileTest, CopiesTheBytesAndLeavesNoTemporaryFile) {
    std::string frame(300000, '\0');
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
    make_file("BLACK.TGA", frame);
    EXPECT_EQ(copy_file(at("BLACK.TGA"), at("ABCD0001.TGA"), false), DosError::none);
    EXPECT_EQ(contents("ABCD0001.TGA"), frame);
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

TEST_F(CopyFileTest, KeepsAnExistingTargetWithoutReplace) {
    make_file("BLACK.TGA", "template");
    make_file("ABCD0001.TGA", "rendered frame");
    EXPECT_EQ(copy_file(at("BLACK.TGA"), at("ABCD0001.TGA"), false), DosError::file_already_exists);
    EXPECT_EQ(contents("ABCD0001.TGA"), "rendered frame");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));

    EXPECT_EQ(copy_file(at("BLACK.TGA"), at("ABCD0001.TGA"), true), DosError::none);
    EXPECT_EQ(contents("ABCD0001.TGA"), "template");
    EXPECT_EQ(listing(), (std::set<std::string>{"ABCD0001.TGA", "BLACK.TGA"}));
}

// A target that appears between the first look and the final move: the
// move itself must refuse it.
int target_appeared(const char*, const char*) {
    errno = EEXIST;
    return -1;
}
int device_failed(const char*, const char*) {
    errno = EIO;
    return -1;
}

TEST_F(CopyFileTest, AFailedMoveRemovesTheTemporaryFile) {
    make_file("BLACK.TGA", "template");
    {
        detail::ScopedRenameNoreplace forced(&target_appeared);
        EXPECT_EQ(copy_file(at("BLACK.TGA"), at("ABCD0001.TGA"), false), DosError::file_already_exists);
    }
    {
        detail::ScopedRenameNoreplace forced(&device_failed);
        EXPECT_EQ(copy_file(at("BLACK.TGA"), at("ABCD0001.TGA"), false), DosError::device_io_error);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"BLACK.TGA"}));
}

TEST_F(CopyFileTest, FailuresBeforeAnyByteIsCopied) {
    make_file("BLACK.TGA", "template");
    std::filesystem::create_directory(at("DIR"));
    EXPECT_EQ(copy_file(at("MISSING.TGA"), at("A.TGA"), false), DosError::file_not_found);
    EXPECT_EQ(copy_file(at("BLACK.TGA"), at("NODIR/A.TGA"), false), DosError::path_not_found);
    EXPECT_EQ(copy_file(at("DIR"), at("A.TGA"), false), DosError::path_file_access_error);
    EXPECT_EQ(listing(), (std::set<std::string>{"BLACK.TGA", "DIR"}));
}

TEST_F(CopyFileTest, KeepsPermissionsButStaysWritableByItsOwner) {
    const mode_t saved = ::umask(022);
    make_file("GROUP.TGA", "g");
    ::chmod(at("GROUP.TGA").c_str(), 0640);
    make_file("LOCKED.TGA", "l");
    ::chmod(at("LOCKED.TGA").c_str(), 0444);
    make_file("SETUID.TGA", "s");
    ::chmod(at("SETUID.TGA").c_str(), 04755);

    EXPECT_EQ(copy_file(at("GROUP.TGA"), at("A.TGA"), false), DosError::none);
    EXPECT_EQ(copy_file(at("LOCKED.TGA"), at("B.TGA"), false), DosError::none);
    EXPECT_EQ(copy_file(at("SETUID.TGA"), at("C.TGA"), false), DosError::none);
    ::umask(saved);
    EXPECT_EQ(permissions(at("A.TGA")), 0640u);
    EXPECT_EQ(permissions(at("B.TGA")), 0644u);
    EXPECT_EQ(permissions(at("C.TGA")), 0755u);
}

}  // namespace
}  // namespace seq::dosfs
