#include <string>

#include <gtest/gtest.h>

#include "shared/file_name_check.h"

namespace seq {
namespace {

struct Accepted {
    std::string name;
    NameUse use;
    std::string path;
    bool wildcard;
};

TEST(FileNameCheck, AcceptedNamesAndTheirPaths) {
    const Accepted cases[] = {
        {"abcd0007.tga", NameUse::rename, "ABCD0007.TGA", false},
        {"anim.IFL", NameUse::create, "ANIM.IFL", false},
        {"c:\\frames\\abcd0007.tga", NameUse::rename, "/frames/ABCD0007.TGA", false},  // folders as typed
        {"C:/frames/x.tga", NameUse::rename, "/frames/X.TGA", false},
        {"\\x.tga", NameUse::create, "/X.TGA", false},
        {"c:anim.ifl", NameUse::create, "ANIM.IFL", false},        // C: without "\": current directory
        {"frames/sub\\a.tga", NameUse::create, "frames/sub/A.TGA", false},
        {"..\\x.tga", NameUse::rename, "../X.TGA", false},           // above the current directory
        {"a\\..\\..\\x.tga", NameUse::rename, "../X.TGA", false},
        {"..\\..\\a\\..\\x.tga", NameUse::rename, "../../X.TGA", false},
        {".\\a\\.\\b\\..\\x.tga", NameUse::rename, "a/X.TGA", false},
        {"\\..\\x.tga", NameUse::rename, "/X.TGA", false},           // the root has no parent
        {"ABCDEFGHIJ", NameUse::create, "ABCDEFGH.IJ", false},       // a ninth character starts the extension
        {"abcdefghijklmn", NameUse::create, "ABCDEFGH.IJK", false},
        {"ANIM.IFLX", NameUse::create, "ANIM.IFL", false},           // extension cut to three
        {"ANIM.", NameUse::create, "ANIM", false},
        {"ABCDEFGH.TGA", NameUse::create, "ABCDEFGH.TGA", false},
        {"\xe9t\xe9.tga", NameUse::create, "\xe9T\xe9.TGA", false},  // only a-z change case
        {"A B.TGA", NameUse::create, "A B.TGA", false},
        {"AB??0001.TGA", NameUse::erase, "AB??0001.TGA", true},
        {"frames\\ab??.tga", NameUse::erase, "frames/AB??.TGA", true},
        // The 8.3 rules shape the file's own name only: no folder is shortened.
        {"longfoldername/abcd0001.tga", NameUse::erase, "longfoldername/ABCD0001.TGA", false},
        {"LongFolderName\\anim.ifl", NameUse::create, "LongFolderName/ANIM.IFL", false},
        {"my.frames.v2/.hidden/x.tga", NameUse::rename, "my.frames.v2/.hidden/X.TGA", false},
        {"ANIM.IF?", NameUse::erase, "ANIM.IF?", true},
    };
    for (const auto& c : cases) {
        auto result = check_file_name(c.name, c.use);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->path, c.path) << c.name;
        EXPECT_EQ(result->wildcard, c.wildcard) << c.name;
    }
}

struct Refused {
    std::string name;
    NameUse use;
    DosError error;
};

TEST(FileNameCheck, RefusedNamesAndTheirErrors) {
    const Refused cases[] = {
        {"ABCDE0007.TGA", NameUse::rename, DosError::bad_file_name},   // dot after the eighth, then ".TGA"
        {"ABCD0002.5.TGA", NameUse::erase, DosError::bad_file_name},
        {"LISTNAME.TXT.IFL", NameUse::create, DosError::bad_file_name},
        {"ANIMATION1.IFL", NameUse::create, DosError::bad_file_name},
        {"A+B.TGA", NameUse::rename, DosError::bad_file_name},
        {"", NameUse::create, DosError::bad_file_name},
        {".IFL", NameUse::create, DosError::bad_file_name},
        {"FRAMES\\.IFL", NameUse::create, DosError::bad_file_name},
        {"...", NameUse::create, DosError::bad_file_name},
        {".", NameUse::create, DosError::bad_file_name},
        {"..", NameUse::create, DosError::bad_file_name},
        {"FRAMES\\..", NameUse::create, DosError::bad_file_name},
        {"FRAMES\\", NameUse::create, DosError::bad_file_name},
        {"C:\\", NameUse::create, DosError::bad_file_name},
        {"C:", NameUse::create, DosError::bad_file_name},
        {"A\\\\B.TGA", NameUse::create, DosError::bad_file_name},
        {"AB:C.TGA", NameUse::create, DosError::bad_file_name},        // a colon past the drive
        {"ABCD.TGA\x01", NameUse::create, DosError::bad_file_name},
        {"AB\tC.TGA", NameUse::create, DosError::bad_file_name},
        {"*.TGA", NameUse::create, DosError::bad_file_name},
        {"ABCD000?.TGA", NameUse::rename, DosError::bad_file_name},
        {"ANIM.IFL*", NameUse::create, DosError::bad_file_name},       // marked even where cut off
        {"A?\\ABCD.TGA", NameUse::erase, DosError::bad_file_name},     // no wildcard directory
        {"D:ABCD.TGA", NameUse::rename, DosError::device_unavailable},
        {"d:\\frames\\abcd.tga", NameUse::erase, DosError::device_unavailable},
        {"A:", NameUse::create, DosError::device_unavailable},
        {"1:X.TGA", NameUse::create, DosError::bad_file_name},        // no drive: a colon in the name
        {"_:AB0001.TGA", NameUse::erase, DosError::bad_file_name},
        {"Z:AB0001.TGA", NameUse::erase, DosError::device_unavailable},
        // A '*' fills the rest of its half, frame number and all.
        {"*0001.TGA", NameUse::erase, DosError::bad_file_name},
        {"AB*0007.TGA", NameUse::erase, DosError::bad_file_name},
        {"*BCD0001.TGA", NameUse::erase, DosError::bad_file_name},
        {"frames\\*.tga", NameUse::erase, DosError::bad_file_name},
        {"A?\\..\\ABCD.TGA", NameUse::erase, DosError::bad_file_name},  // not even one taken back
    };
    for (const auto& c : cases) {
        auto result = check_file_name(c.name, c.use);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    for (char c : std::string("\"+,:;<=>[]|")) {
        const std::string name = std::string("AB") + c + "D.TGA";
        auto result = check_file_name(name, NameUse::erase);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), DosError::bad_file_name) << name;
    }
}

// "C:\" plus the name's own parts may come to 129 characters, no more.
TEST(FileNameCheck, LengthLimitCountsTheNamesOwnParts) {
    std::string directories;
    for (int i = 0; i < 13; ++i) directories += "ABCDEFGH\\";  // 117 characters
    const auto at_limit = check_file_name("C:\\" + directories + "ABCDE.TGA", NameUse::create);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->path.size(), 1 + 117 + 9u);

    // The same length relative to the current directory: the host's own
    // directory does not count.
    EXPECT_TRUE(check_file_name(directories + "ABCDE.TGA", NameUse::create).ok());

    const auto over = check_file_name("C:\\" + directories + "ABCDEF.TGA", NameUse::create);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), DosError::bad_file_name);

    // Extension characters that are dropped never count.
    const auto cut = check_file_name("ANIM.IFL" + std::string(300, 'X'), NameUse::create);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->path, "ANIM.IFL");
}

}  // namespace
}  // namespace seq
