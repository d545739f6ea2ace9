// framegen's plain black frame, the template DUMMYSEQ copies: every pixel
// black in every pixel size, where a drawn frame has colour.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

// The pixel bytes of an uncompressed Targa file without colour map: after
// the 18-byte header and the image ID, width x height x bytes per pixel.
std::string pixel_bytes(const std::string& file) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(file[i])); };
    const std::size_t width = byte(12) | byte(13) << 8;
    const std::size_t height = byte(14) | byte(15) << 8;
    const std::size_t size = width * height * ((byte(16) + 7) / 8);
    return file.substr(18 + byte(0), size);
}

TEST(Framegen, BlackMakesEveryPixelBlack) {
    for (const char* bits : {"8", "16", "24", "32"}) {
        SCOPED_TRACE(bits);
        TempDir dir;
        LaunchOptions options;
        options.args = {"--dir", dir.path().string(), "--black", "--name", "BLACK.TGA", "--width", "40",
                        "--height", "30", "--bits", bits};
        const PipedRun made = run_piped(program("framegen"), options, "");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"BLACK.TGA"});
        const std::string file = read_file(dir / "BLACK.TGA");
        ASSERT_GE(file.size(), 18u);
        EXPECT_EQ(file[2], 2 + (std::string(bits) == "8"));  // true-colour, or grey at 8 bits
        const std::string pixels = pixel_bytes(file);
        ASSERT_EQ(pixels.size(), 40u * 30u * static_cast<unsigned>(std::stoi(bits) / 8));
        // The colour bits only: 16 bits keep the attribute bit (0x8000)
        // set, 32 bits a full alpha byte.
        const int size = std::stoi(bits) / 8;
        const auto colour_mask = [&](std::size_t i) -> unsigned {
            if (size == 2 && i % 2 == 1) return 0x7F;
            if (size == 4 && i % 4 == 3) return 0x00;
            return 0xFF;
        };
        std::size_t coloured = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            coloured += (static_cast<unsigned char>(pixels[i]) & colour_mask(i)) != 0;
        EXPECT_EQ(coloured, 0u);
    }
    // The drawn frame of the same size is not black: the check above sees colour.
    TempDir dir;
    LaunchOptions options;
    options.args = {"--dir", dir.path().string(), "--name", "BALL.TGA", "--width", "40", "--height", "30"};
    ASSERT_EQ(run_piped(program("framegen"), options, "").exit_code, 0);
    const std::string pixels = pixel_bytes(read_file(dir / "BALL.TGA"));
    EXPECT_NE(pixels.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
}  // namespace seq::test
