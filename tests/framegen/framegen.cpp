// framegen: writes a numbered sequence of Targa frames for demonstrations,
// tests and benchmarks.
//
//   framegen [--dir DIR] [--prefix ABCD] [--first 1] [--count 100]
//            [--width 640] [--height 480] [--bits 8|16|24|32] [--mapped]
//            [--rle] [--top-down] [--no-footer] [--name NAME.TGA]
//
// Files are named prefix + four-digit frame number + ".TGA" (ABCD0007.TGA);
// --name writes the first frame under that one name instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/framegen/frame_painter.h"
#include "tests/framegen/targa_writer.h"

namespace {

// Turns command-line options into a run of painted, encoded and written image files. The options
// are all read before they are checked, so their order does not matter, and nothing is written
// until they pass. Frames are then made one at a time, and the first failed write ends the run.
// The exit code is 0 when done, 1 for a failed write and 2 for bad options.
void usage() {
    std::fputs("usage: framegen [--dir DIR] [--prefix P] [--first N] [--count N] [--width W] [--height H]\n"
               "                [--bits 8|16|24|32] [--mapped] [--rle] [--top-down] [--no-footer] [--name FILE]\n",
               stderr);
}

bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A short write is remembered rather than returned at once, so the file is closed on that path
    // too. The close counts as well, because buffered bytes may only reach the disk then.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ".", prefix = "ABCD", name;
    int first = 1, count = 100, width = 640, height = 480, bits = 24;
    bool mapped = false;
    TargaOptions options;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and steps it onto the value, so the loop's own ++i moves past
        // it. The next argument is taken whatever it looks like: "--dir --rle" names a folder
        // "--rle".
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--dir") dir = value();
        else if (arg == "--prefix") prefix = value();
        else if (arg == "--first") first = std::atoi(value());
        else if (arg == "--count") count = std::atoi(value());
        else if (arg == "--width") width = std::atoi(value());
        else if (arg == "--height") height = std::atoi(value());
        else if (arg == "--bits") bits = std::atoi(value());
        else if (arg == "--mapped") mapped = true;
        else if (arg == "--rle") options.run_length = true;
        else if (arg == "--top-down") options.top_down = true;
        else if (arg == "--no-footer") options.footer = false;
        else if (arg == "--name") name = value();
        else {
            usage();
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so "--width abc" is refused here too.
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || count < 0) {
        std::fputs("framegen: width and height must be 1 to 8192\n", stderr);
        return 2;
    }
    switch (bits) {
    // Only 8-bit frames look at --mapped; with the other depths it has no effect.
    case 8: options.kind = mapped ? FrameKind::mapped8 : FrameKind::grey8; break;
    case 16: options.kind = FrameKind::rgb16; break;
    case 24: options.kind = FrameKind::rgb24; break;
    case 32: options.kind = FrameKind::rgb32; break;
    default: usage(); return 2;
    }

    // With --first 5 and --count 3 this writes frames 5, 6 and 7. A count of 0 writes nothing and
    // still succeeds, even with --name.
    for (int k = 0; k < count; ++k) {
        const int frame = first + k;
        char file[64];
        std::snprintf(file, sizeof file, "%04d.TGA", frame);
        const std::string path = dir + "/" + (name.empty() ? prefix + file : name);
        // The frame number also goes to the painter, so --first still matters when --name fixes
        // the file name.
        if (!write_all(path, encode_targa(paint_frame(width, height, frame, 100), width, height, options))) {
            std::fprintf(stderr, "framegen: cannot write %s\n", path.c_str());
            return 1;
        }
        if (!name.empty()) break;
    }
    return 0;
}
