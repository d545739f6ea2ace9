// picload against the real board server, on Targa files written by
// independent encoders (ImageMagick, Pillow, ffmpeg). The board's snapshot
// is compared with ImageMagick's own decoding of the same file, allowing
// exactly the precision that the board's (or the file's) pixel size loses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/targplus_fixture.h"
#include "tests/support/png_picture.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

namespace fs = std::filesystem;

constexpr int board_width = 64;
constexpr int board_height = 48;
constexpr int image_width = 40;
constexpr int image_height = 30;

const char* const imagemagick_program = "/usr/bin/convert";
const char* const python_program = "/usr/bin/python3";
const char* const ffmpeg_program = "/usr/bin/ffmpeg";

// Runs a tool in `folder`; fails the test when it does not end with 0.
void run_tool(const fs::path& folder, const std::string& tool, std::vector<std::string> args) {
    LaunchOptions options;
    options.cwd = folder;
    options.args = std::move(args);
    PipedRun run = run_piped(tool, options, "", 60s);
    ASSERT_EQ(run.exit_code, 0) << tool << ": " << run.output;
}

// The source picture: a flat band (runs for the run-length encoders) beside
// a pattern in which every channel varies, as a binary PPM.
void write_source(const fs::path& path) {
    std::string ppm = "P6\n" + std::to_string(image_width) + " " + std::to_string(image_height) + "\n255\n";
    for (int y = 0; y < image_height; ++y) {
        for (int x = 0; x < image_width; ++x) {
            if (x < 12) {
                ppm += {char(200), char(30), char(90)};
            } else {
                ppm += {char((x * 37 + y * 11) % 256), char((x * 5 + y * 23) % 256), char((x * x + y * 3) % 256)};
            }
        }
    }
    write_file(path, ppm);
}

// Pillow writes L, LA, P, RGB and RGBA Targa files, raw or run-length, with
// the origin in the lower left (its default) or the upper left. For the
// right-hand origins, which it does not write, it writes the mirrored
// picture and the descriptor's right-hand bit is set afterwards: the file
// then means the source picture, as any decoder that honours the bit sees.
const char* const pillow_script = R"(
import sys
from PIL import Image, ImageOps
source, target, mode, rle, origin = sys.argv[1:6]
image = Image.open(source)
if mode in ('RGBA', 'LA'):
    image = image.convert(mode)
    image.putalpha(Image.linear_gradient('L').resize(image.size))
elif mode == 'P':
    image = image.quantize(200)
else:
    image = image.convert(mode)
options = {}
if rle == 'rle':
    options['compression'] = 'tga_rle'
if origin.startswith('top'):
    options['orientation'] = 1
right = origin.endswith('_right')
if right:
    image = ImageOps.mirror(image)
image.save(target, **options)
if right:
    with open(target, 'r+b') as f:
        f.seek(17)
        descriptor = f.read(1)[0]
        f.seek(17)
        f.write(bytes([descriptor | 0x10]))
)";

// Pillow's own decoding, as a person sees it, for the files ImageMagick
// reads wrongly (grey with alpha).
const char* const pillow_decode_script = R"(
import sys
from PIL import Image
source, target = sys.argv[1:3]
with open(target, 'wb') as f:
    f.write(Image.open(source).convert('RGB').tobytes())
)";

enum class Encoder { imagemagick, pillow, ffmpeg };

struct Encoding {
    const char* name;
    Encoder encoder;
    std::vector<std::string> options;  // ImageMagick and ffmpeg options; Pillow: mode, rle, origin
    bool five_bit = false;             // the file holds 5 bits a channel
    bool colour_mapped = false;
    bool pillow_reference = false;     // decoded by Pillow instead of ImageMagick
};

void encode(const fs::path& folder, const Encoding& e, const std::string& target) {
    write_source(folder / "source.ppm");
    std::vector<std::string> args;
    switch (e.encoder) {
    case Encoder::imagemagick:
        args = {"source.ppm"};
        args.insert(args.end(), e.options.begin(), e.options.end());
        args.push_back(target);
        run_tool(folder, imagemagick_program, args);
        break;
    case Encoder::pillow:
        args = {"-c", pillow_script, "source.ppm", target};
        args.insert(args.end(), e.options.begin(), e.options.end());
        run_tool(folder, python_program, args);
        break;
    case Encoder::ffmpeg:
        args = {"-v", "error", "-y", "-i", "source.ppm"};
        args.insert(args.end(), e.options.begin(), e.options.end());
        args.push_back(target);
        run_tool(folder, ffmpeg_program, args);
        break;
    }
}

// ImageMagick's decoding of the file as a person sees it (it keeps a
// bottom-up file's rows as stored unless told to orient them), or Pillow's.
RgbPicture reference_decode(const fs::path& folder, const std::string& file, bool pillow = false) {
    if (pillow)
        run_tool(folder, python_program, {"-c", pillow_decode_script, file, "reference.rgb"});
    else
        run_tool(folder, imagemagick_program, {file, "-auto-orient", "-alpha", "off", "-depth", "8", "rgb:reference.rgb"});
    RgbPicture picture{image_width, image_height, {}};
    std::string bytes = read_file(folder / "reference.rgb");
    picture.rgb.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(picture.rgb.size(), std::size_t(image_width) * image_height * 3);
    picture.rgb.resize(std::size_t(image_width) * image_height * 3);
    return picture;
}

// What the board shows for one pixel of the file, up to the precision kept:
// an 8-bit board shows grey through its ramp unless the file loaded its
// colours; 5-bit channels are compared on their top five bits.
using Shown = Rgb;

Shown expected_pixel(Rgb rgb, int board_bits, const Encoding& e) {
    unsigned r = rgb.r, g = rgb.g, b = rgb.b;
    if (board_bits == 8 && !e.colour_mapped) {
        unsigned grey = e.five_bit ? ((r >> 3) + (g >> 3) + (b >> 3) + 2) / 3 * 8 : (r + g + b + 2) / 3;
        return {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey)};
    }
    if (board_bits == 16 || e.five_bit) return {std::uint8_t(r >> 3), std::uint8_t(g >> 3), std::uint8_t(b >> 3)};
    return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
}

Shown shown_pixel(Rgb rgb, int board_bits, const Encoding& e) {
    if (board_bits == 16 || (e.five_bit && !(board_bits == 8 && !e.colour_mapped)))
        return {std::uint8_t(rgb.r >> 3), std::uint8_t(rgb.g >> 3), std::uint8_t(rgb.b >> 3)};
    return rgb;
}

struct PicloadRun {
    std::string output;
    int exit_code = -1;
};

PicloadRun picload(const fs::path& folder, const fs::path& socket, std::vector<std::string> args) {
    LaunchOptions options;
    options.cwd = folder;
    options.args = std::move(args);
    options.env["TARGPLUS"] = socket.string();
    PipedRun run = run_piped(program("picload"), options, "", 30s);
    return {run.output, run.exit_code};
}

// Checks that the screen shows `reference` with its lower-left corner at
// board column x, row y, and one even colour everywhere else (black unless
// a colour table was loaded).
void expect_on_screen(const RgbPicture& screen, const RgbPicture& reference, int x, int y,
                      int board_bits, const Encoding& e) {
    ASSERT_EQ(screen.width, board_width);
    ASSERT_EQ(screen.height, board_height);
    const int top = board_height - y - image_height;  // the image's top row in the picture
    int wrong = 0;
    for (int row = 0; row < image_height; ++row) {
        for (int col = 0; col < image_width && x + col < board_width; ++col) {
            Shown want = expected_pixel(reference.at(col, row), board_bits, e);
            Shown got = shown_pixel(screen.at(x + col, top + row), board_bits, e);
            if (want != got && wrong++ < 5) {
                ADD_FAILURE() << "image pixel " << col << "," << row << ": want " << int(want.r) << " "
                              << int(want.g) << " " << int(want.b) << ", board shows " << int(got.r) << " "
                              << int(got.g) << " " << int(got.b);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    const Rgb background = screen.at(0, 0);
    bool colour_table_loaded = board_bits == 8 && e.colour_mapped;
    if (!colour_table_loaded) {
        EXPECT_EQ(background, (Shown{0, 0, 0}));
    }
    int stray = 0;
    for (int row = 0; row < board_height; ++row) {
        for (int col = 0; col < board_width; ++col) {
            bool inside = col >= x && col < x + image_width && row >= top && row < top + image_height;
            if (!inside && screen.at(col, row) != background) ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels outside the image";
}

struct Case {
    Encoding encoding;
    int board_bits;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.encoding.name << " on " << c.board_bits << " bits"; }

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.encoding.name) + "_on_" + std::to_string(info.param.board_bits) + "_bits";
}

class PicloadShows : public testing::TestWithParam<Case> {};

TEST_P(PicloadShows, WhatAnIndependentDecoderSees) {
    const Case& c = GetParam();
    TempDir dir;
    encode(dir.path(), c.encoding, "FRAME.TGA");
    RgbPicture reference = reference_decode(dir.path(), "FRAME.TGA", c.encoding.pillow_reference);

    BoardServer board(dir.path(), {.width = board_width, .height = board_height, .bits = c.board_bits});
    ASSERT_TRUE(board.ready()) << board.log();
    board.mark_snapshot();
    PicloadRun run = picload(dir.path(), board.socket_path(), {"frame", "7", "5"});
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_code, 0);
    auto screen = board.wait_for_new_snapshot();
    ASSERT_TRUE(screen) << board.log();
    expect_on_screen(*screen, reference, 7, 5, c.board_bits, c.encoding);
}

Encoding im(const char* name, std::vector<std::string> options, bool mapped = false) {
    return {name, Encoder::imagemagick, std::move(options), false, mapped};
}
Encoding pil(const char* name, const char* mode, const char* rle, const char* origin) {
    return {name, Encoder::pillow, {mode, rle, origin}, false, std::string(mode) == "P"};
}

const Encoding im_rgb = im("ImageMagick_24_bit", {});
const Encoding im_rgb_rle = im("ImageMagick_24_bit_RLE", {"-compress", "RLE"});
const Encoding im_rgb_top = im("ImageMagick_24_bit_top_left", {"-orient", "TopLeft"});
const Encoding im_grey = im("ImageMagick_grey", {"-type", "Grayscale"});
const Encoding im_grey_rle = im("ImageMagick_grey_RLE", {"-type", "Grayscale", "-compress", "RLE"});
const Encoding im_mapped = im("ImageMagick_mapped", {"-type", "Palette"}, true);
const Encoding im_mapped_rle = im("ImageMagick_mapped_RLE", {"-type", "Palette", "-compress", "RLE"}, true);
const Encoding im_rgba = im("ImageMagick_32_bit", {"-type", "TrueColorAlpha"});
const Encoding im_rgba_rle = im("ImageMagick_32_bit_RLE", {"-type", "TrueColorAlpha", "-compress", "RLE"});
const Encoding pil_rgb = pil("Pillow_24_bit", "RGB", "raw", "bottom");
const Encoding pil_rgb_rle_top = pil("Pillow_24_bit_RLE_top_left", "RGB", "rle", "top");
const Encoding pil_rgba_top = pil("Pillow_32_bit_top_left", "RGBA", "raw", "top");
const Encoding pil_rgba_rle = pil("Pillow_32_bit_RLE", "RGBA", "rle", "bottom");
const Encoding pil_grey_rle_top = pil("Pillow_grey_RLE_top_left", "L", "rle", "top");
const Encoding pil_mapped_rle = pil("Pillow_mapped_RLE", "P", "rle", "bottom");
const Encoding pil_mapped_top = pil("Pillow_mapped_top_left", "P", "raw", "top");
const Encoding pil_rgb_right = pil("Pillow_24_bit_bottom_right", "RGB", "raw", "bottom_right");
const Encoding pil_rgb_rle_right = pil("Pillow_24_bit_RLE_bottom_right", "RGB", "rle", "bottom_right");
const Encoding pil_rgb_top_right = pil("Pillow_24_bit_top_right", "RGB", "raw", "top_right");
const Encoding pil_rgb_rle_top_right = pil("Pillow_24_bit_RLE_top_right", "RGB", "rle", "top_right");
const Encoding pil_grey_rle_top_right = pil("Pillow_grey_RLE_top_right", "L", "rle", "top_right");
const Encoding pil_mapped_rle_right = pil("Pillow_mapped_RLE_bottom_right", "P", "rle", "bottom_right");
const Encoding pil_rgb_rle = pil("Pillow_24_bit_RLE", "RGB", "rle", "bottom");
const Encoding pil_rgb_top = pil("Pillow_24_bit_top_left", "RGB", "raw", "top");
Encoding pil_la(const char* name, const char* rle, const char* origin) {
    Encoding e = pil(name, "LA", rle, origin);
    e.pillow_reference = true;
    return e;
}
const Encoding pil_la_raw = pil_la("Pillow_grey_alpha", "raw", "bottom");
const Encoding pil_la_rle_top = pil_la("Pillow_grey_alpha_RLE_top_left", "rle", "top");
const Encoding ff_16 = {"ffmpeg_16_bit_top_left", Encoder::ffmpeg, {"-pix_fmt", "rgb555le", "-rle", "0"}, true, false};
const Encoding ff_16_rle = {"ffmpeg_16_bit_RLE_top_left", Encoder::ffmpeg, {"-pix_fmt", "rgb555le", "-rle", "1"}, true, false};
const Encoding ff_mapped_rle = {"ffmpeg_mapped_RLE_top_left", Encoder::ffmpeg, {"-pix_fmt", "pal8", "-rle", "1"}, false, true};

INSTANTIATE_TEST_SUITE_P(Encoders, PicloadShows,
                         testing::Values(Case{im_rgb, 32}, Case{im_rgb, 16}, Case{im_rgb, 8},
                                         Case{im_rgb_rle, 24}, Case{im_rgb_top, 32},
                                         Case{im_grey, 8}, Case{im_grey, 32}, Case{im_grey_rle, 16},
                                         Case{im_mapped, 8}, Case{im_mapped, 16},
                                         Case{im_mapped_rle, 8}, Case{im_mapped_rle, 32},
                                         Case{im_rgba, 16}, Case{im_rgba_rle, 32},
                                         Case{pil_rgb, 24}, Case{pil_rgb_rle_top, 16},
                                         Case{pil_rgba_top, 32}, Case{pil_rgba_top, 8},
                                         Case{pil_rgba_rle, 24}, Case{pil_grey_rle_top, 16},
                                         Case{pil_mapped_rle, 8}, Case{pil_mapped_rle, 24},
                                         Case{pil_mapped_top, 16},
                                         Case{ff_16, 32}, Case{ff_16, 16}, Case{ff_16, 8},
                                         Case{ff_16_rle, 24}, Case{ff_mapped_rle, 8}),
                         case_name);

// Every origin corner, raw and run-length; grey with alpha on every depth.
INSTANTIATE_TEST_SUITE_P(Corners, PicloadShows,
                         testing::Values(Case{pil_rgb, 32}, Case{pil_rgb_rle, 32}, Case{pil_rgb_top, 32},
                                         Case{pil_rgb_rle_top, 32}, Case{pil_rgb_right, 32},
                                         Case{pil_rgb_rle_right, 32}, Case{pil_rgb_top_right, 32},
                                         Case{pil_rgb_rle_top_right, 32}, Case{pil_rgb_right, 16},
                                         Case{pil_rgb_rle_top_right, 8}, Case{pil_grey_rle_top_right, 8},
                                         Case{pil_mapped_rle_right, 8}, Case{pil_mapped_rle_right, 16}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(GreyAlpha, PicloadShows,
                         testing::Values(Case{pil_la_raw, 8}, Case{pil_la_raw, 16}, Case{pil_la_raw, 24},
                                         Case{pil_la_raw, 32}, Case{pil_la_rle_top, 8},
                                         Case{pil_la_rle_top, 32}),
                         case_name);

// An 8-bit board keeps the colour table a mapped image loaded; a grey
// picture shown after it still shows in grey, and so does a true-colour one.
TEST(PicloadEightBitBoard, GreyAfterAMappedPictureIsGrey) {
    TempDir dir;
    encode(dir.path(), im_mapped, "MAPPED.TGA");
    encode(dir.path(), im_grey, "GREY.TGA");
    encode(dir.path(), im_rgb, "COLOUR.TGA");
    BoardServer board(dir.path(), {.width = board_width, .height = board_height, .bits = 8});
    ASSERT_TRUE(board.ready()) << board.log();
    for (auto [file, encoding] : {std::pair{"GREY", im_grey}, std::pair{"COLOUR", im_rgb}}) {
        SCOPED_TRACE(file);
        const RgbPicture reference = reference_decode(dir.path(), std::string(file) + ".TGA");
        board.mark_snapshot();
        ASSERT_EQ(picload(dir.path(), board.socket_path(), {"MAPPED", "7", "5"}).exit_code, 0);
        ASSERT_TRUE(board.wait_for_new_snapshot()) << board.log();
        PicloadRun run = picload(dir.path(), board.socket_path(), {file, "7", "5"});
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.exit_code, 0);
        auto screen = board.wait_for_new_snapshot();
        ASSERT_TRUE(screen) << board.log();
        expect_on_screen(*screen, reference, 7, 5, 8, encoding);
    }
}

// Placed partly or wholly off the board: what lands shows exactly where it
// belongs, the rest of the board stays black.
TEST(PicloadOffTheBoard, WhatLandsIsShownAndNothingElse) {
    struct Placement {
        const Encoding* encoding;
        int x, y;
    };
    const Placement cases[] = {
        {&im_rgb, -7, 5},           {&im_rgb, 50, 40},         {&im_rgb, -10, -10},
        {&im_rgb, 30, -20},         {&im_rgb, -40, 0},         {&im_rgb, 0, 48},
        {&im_rgb, -32768, -32768},  {&im_rgb_top, 5, 30},      {&im_rgb_top, -3, -25},
        {&pil_rgb_rle_right, -5, -5}, {&pil_rgb_rle_right, 40, 20}, {&pil_rgb_rle_top_right, -20, 35},
        {&pil_rgb_rle_top, 10, -29},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(std::string(c.encoding->name) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        TempDir dir;
        encode(dir.path(), *c.encoding, "FRAME.TGA");
        const RgbPicture reference = reference_decode(dir.path(), "FRAME.TGA");
        BoardServer board(dir.path(), {.width = board_width, .height = board_height, .bits = 32});
        ASSERT_TRUE(board.ready()) << board.log();
        board.mark_snapshot();
        PicloadRun run = picload(dir.path(), board.socket_path(), {"FRAME", std::to_string(c.x), std::to_string(c.y)});
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.exit_code, 0);
        auto screen = board.wait_for_new_snapshot();
        ASSERT_TRUE(screen) << board.log();
        int wrong = 0;
        for (int row = 0; row < board_height; ++row) {
            for (int col = 0; col < board_width; ++col) {
                // Image column and line (from the top) that this board pixel shows.
                const int image_col = col - c.x;
                const int image_top_row = c.y + image_height - 1 - row;
                const bool inside = image_col >= 0 && image_col < image_width && image_top_row >= 0 &&
                                    image_top_row < image_height;
                const Rgb want = inside ? reference.at(image_col, image_top_row) : Rgb{};
                if (screen->board(col, row) != want && wrong++ < 3)
                    ADD_FAILURE() << "board column " << col << ", row " << row << (inside ? " (image)" : " (outside)");
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The command line: file [x y].
class PicloadCommandLine : public testing::Test {
protected:
    void SetUp() override {
        encode(dir_.path(), im_rgb, "ABCD0007.TGA");
        reference_ = reference_decode(dir_.path(), "ABCD0007.TGA");
        // Stored position: column 9, row 6.
        std::string file = read_file(dir_ / "ABCD0007.TGA");
        file[8] = 9;
        file[10] = 6;
        write_file(dir_ / "ABCD0007.TGA", file);
        ASSERT_TRUE(board_.ready()) << board_.log();
    }

    // Runs picload and returns the screen it left.
    RgbPicture shown_by(std::vector<std::string> args, std::string expected_output = "",
                        int expected_exit = 0) {
        board_.mark_snapshot();
        PicloadRun run = picload(dir_.path(), board_.socket_path(), std::move(args));
        EXPECT_EQ(run.output, expected_output);
        EXPECT_EQ(run.exit_code, expected_exit);
        auto screen = board_.wait_for_new_snapshot();
        EXPECT_TRUE(screen) << board_.log();
        return screen ? *screen : RgbPicture{};
    }

    TempDir dir_;
    RgbPicture reference_;
    BoardServer board_{dir_.path(), {.width = board_width, .height = board_height, .bits = 32}};
};

TEST_F(PicloadCommandLine, NoArgumentConnectsAndDisconnects) {
    RgbPicture screen = shown_by({});
    ASSERT_EQ(screen.width, board_width);
    EXPECT_TRUE(std::all_of(screen.rgb.begin(), screen.rgb.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(PicloadCommandLine, NameAloneUsesTheStoredPosition) {
    expect_on_screen(shown_by({"ABCD0007"}), reference_, 9, 6, 32, im_rgb);
}

TEST_F(PicloadCommandLine, SingleNumberIsIgnored) {
    expect_on_screen(shown_by({"ABCD0007.TGA", "20"}), reference_, 9, 6, 32, im_rgb);
}

TEST_F(PicloadCommandLine, ColumnAndRowPlaceTheLowerLeftCorner) {
    expect_on_screen(shown_by({"abcd0007", "20", "10", "99"}), reference_, 20, 10, 32, im_rgb);
}

TEST_F(PicloadCommandLine, ColumnThatIsNoNumberIsZero) {
    expect_on_screen(shown_by({"ABCD0007", "abc", "10"}), reference_, 0, 10, 32, im_rgb);
}

// The file is only read: a frame without write permission is shown too.
TEST_F(PicloadCommandLine, ReadOnlyFrameIsShown) {
    ASSERT_EQ(chmod((dir_ / "ABCD0007.TGA").c_str(), 0444), 0);
    expect_on_screen(shown_by({"ABCD0007", "1", "2"}), reference_, 1, 2, 32, im_rgb);
}

TEST_F(PicloadCommandLine, MissingOrUnreadableFileIsReported) {
    shown_by({"NOFILE"}, "Error Reading File\npicload: NOFILE.tga: no such file\n", 1);
    write_file(dir_ / "BAD.TGA", std::string(18, '\0'));  // image type 0
    shown_by({"BAD"}, "Error Reading File\npicload: BAD.tga: not a Targa file of a kind picload shows\n", 1);
    // A name's control bytes cannot steer the terminal or end the line.
    shown_by({"NO\x1b[2J\nFILE"}, "Error Reading File\npicload: NO\\x1B[2J\\x0AFILE.tga: no such file\n", 1);
}

// A file cut after its first lines: those lines are on the board, the rest
// of the picture is black, and the user is told which file ended early.
TEST_F(PicloadCommandLine, FileThatEndsEarlyIsDrawnAsFarAsItGoesAndReported) {
    // 40 x 30 pixels of 3 bytes after the header and image ID: 10 whole
    // lines and part of the 11th.
    const std::string whole = read_file(dir_ / "ABCD0007.TGA");
    const std::size_t start = 18 + static_cast<unsigned char>(whole[0]);
    write_file(dir_ / "CUT.TGA", whole.substr(0, start + 10 * image_width * 3 + 7));
    const RgbPicture screen =
        shown_by({"CUT", "0", "0"}, "Error Reading File\npicload: CUT.tga: ends early: lines 11 to 30 of 30 are missing\n", 1);
    ASSERT_EQ(screen.width, board_width);
    // The file's lines go bottom to top or top to bottom as the encoder
    // stored them: the first 10 lines in the file are the ones shown.
    const bool top_down = (static_cast<unsigned char>(whole[17]) & 0x20) != 0;
    int wrong = 0;
    for (int line = 0; line < image_height; ++line) {
        const int row = top_down ? image_height - 1 - line : line;  // board row of file line `line`
        const int top = image_height - 1 - row;                      // the same in the reference
        for (int col = 0; col < image_width; ++col) {
            const Rgb want = line < 10 ? reference_.at(col, top) : Rgb{};
            const Rgb got = line == 10 ? want : screen.board(col, row);  // the cut line: partly drawn
            if (got != want && wrong++ < 3) ADD_FAILURE() << "file line " << line << ", column " << col;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PicloadWithoutBoard, ReportsTheMissingDriverAndHowToStartOne) {
    TempDir dir;
    write_file(dir / "ABCD0007.TGA", std::string(18, '\0'));
    const std::string socket = (dir / "no-board.sock").string();
    for (std::vector<std::string> args : {std::vector<std::string>{"ABCD0007"}, {"NOFILE"}, {}}) {
        PicloadRun run = picload(dir.path(), socket, args);
        EXPECT_EQ(run.output, "TARGA driver not available\npicload: no board is running at " + socket +
                                  " (start one first: targplus &)\n");
        EXPECT_EQ(run.exit_code, 255);
    }
}

}  // namespace
}  // namespace seq::test
