// framegen: writes a numbered sequence of Targa frames for demonstrations,
// tests and benchmarks.
//
//   framegen [--dir DIR] [--prefix ABCD] [--first 1] [--count 100]
//            [--width 640] [--height 480] [--bits 8|16|24|32] [--mapped]
//            [--rle] [--top-down] [--no-footer] [--black] [--name NAME.TGA]
//
// Files are named prefix + four-digit frame number + ".TGA" (ABCD0007.TGA);
// --name writes the first frame under that one name instead, and --black
// makes every pixel black (DUMMY's template BLACK.TGA).
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/options/program_options.h"
#include "framegen/frame_painter.h"
#include "framegen/targa_writer.h"

namespace {

// The defaults and limits quoted here are kept by hand. The defaults come from Settings and the
// limits from take_value, so a change there needs one here too.
constexpr std::string_view framegen_help = R"(Writes numbered Targa frames, each with a moving ball and its frame
number drawn in, for demonstrations, tests and benchmarks.

  --dir DIR        the folder to write into (default: the current one)
  --prefix P       the frame prefix (default ABCD): P0001.TGA, P0002.TGA, ...
  --first N        the first frame number (default 1)
  --count N        how many frames (default 100)
  --width W        the width in pixels, 1 to 8192 (default 640)
  --height H       the height in pixels, 1 to 8192 (default 480)
  --bits 8|16|24|32  the pixel size (default 24; 8 is grey unless --mapped)
  --mapped         8 bits as indexes into a colour map
  --rle            run-length encoded
  --top-down       the first row stored is the top one
  --no-footer      without the Targa 2.0 footer
  --black          every pixel black, nothing drawn
  --name FILE      one frame only, written as FILE
  --help           show this text and end
  --version        show the version and end

Example, the template that DUMMYSEQ copies into the gaps of a sequence:
  framegen --black --name BLACK.TGA

Exit codes: 0 written, 1 a file could not be written, 2 an option or
value it does not take.
)";

const seq::ProgramInfo program = {"framegen", "[OPTION]...", framegen_help};

// Starts out with the defaults, and each option overwrites only its own field. The pixel size and
// the mapped flag stay apart until all options are read, so their order on the command line does
// not matter. The mapped flag counts only with 8 bits.
struct Settings {
    std::string dir = ".";
    std::string prefix = "ABCD";
    // Empty means numbered files; anything else means one file under this name.
    std::string name;
    int first = 1;
    int count = 100;
    int width = 640;
    int height = 480;
    int bits = 24;
    bool mapped = false;
    bool black = false;
    // The switches set its other fields directly, while main fills in the kind from bits and
    // mapped.
    TargaOptions targa;
};

// Takes the text only if all of it is a number in range. "12x" fails because parsing stops before
// the end, and empty or overflowing text fails through the error code. On failure the value keeps
// what it had.
bool parse_int(std::string_view text, int low, int high, int& value) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// The value's error text, or nothing when the option took it.
std::optional<std::string> take_value(std::string_view option, std::string_view value, Settings& s) {
    // Stores the number in the given field, or returns the message that names the option and its
    // range.
    const auto number = [&](int low, int high, int& field) -> std::optional<std::string> {
        if (parse_int(value, low, high, field)) return std::nullopt;
        return std::string(option) + " wants " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
               seq::quoted(value);
    };
    if (option == "--dir") s.dir = value;
    else if (option == "--prefix") s.prefix = value;
    else if (option == "--name") s.name = value;
    else if (option == "--first") return number(0, 9999, s.first);
    else if (option == "--count") return number(0, 10000, s.count);
    else if (option == "--width") return number(1, 8192, s.width);
    else if (option == "--height") return number(1, 8192, s.height);
    else if (option == "--bits") {
        // The range and the multiple-of-8 test together leave just 8, 16, 24 and 32. A value such
        // as 12 is stored before it is refused, but main ends the run on the error.
        if (!parse_int(value, 8, 32, s.bits) || s.bits % 8 != 0)
            return "--bits wants 8, 16, 24 or 32, not " + seq::quoted(value);
    }
    return std::nullopt;
}

// These names must match the branches in take_value, which reports no error for a name it does not
// know. A name listed only here would use up its value and change nothing; one listed only there
// would be refused by main.
bool takes_value(std::string_view option) {
    for (std::string_view o : {"--dir", "--prefix", "--name", "--first", "--count", "--width", "--height", "--bits"})
        if (o == option) return true;
    return false;
}

// False means the option is no switch and nothing was changed, so main can go on to try it as an
// option with a value.
bool take_switch(std::string_view option, Settings& s) {
    if (option == "--mapped") s.mapped = true;
    else if (option == "--rle") s.targa.run_length = true;
    else if (option == "--top-down") s.targa.top_down = true;
    else if (option == "--no-footer") s.targa.footer = false;
    else if (option == "--black") s.black = true;
    else return false;
    return true;
}

bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Written bytes may sit in the buffer until fclose, so a full disk can show up only here. The
    // close stands first in the condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version stand alone, as in the project's other programs.
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
        if (argc > 2) return seq::refuse_argument(argv[2], program);
        return *seq::answer_standard_option(argv[1], program);
    }
    // A repeated option takes its last value. Checks that involve two settings wait until the loop
    // is done: --first 9990, for example, leaves room for 10 frames, 9990 to 9999.
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (take_switch(arg, s)) continue;
        if (!takes_value(arg)) return seq::refuse_argument(arg, program);
        if (i + 1 >= argc) return seq::refuse_usage("option wants a value " + seq::quoted(arg), program);
        // The next argument is taken as the value whatever it looks like, so "--prefix --rle" sets
        // the prefix to "--rle". The increment keeps the loop from reading it again as an option.
        if (auto error = take_value(arg, argv[++i], s)) return seq::refuse_usage(*error, program);
    }
    // The last frame's number must fit the four digits of its name.
    if (s.name.empty() && s.first + s.count - 1 > 9999)
        return seq::refuse_usage("--count wants at most " + std::to_string(10000 - s.first) + " frames from --first " +
                                     std::to_string(s.first) + ", not " + seq::quoted(std::to_string(s.count)),
                                 program);
    // Only 32 can reach the default branch, as take_value has refused other sizes.
    switch (s.bits) {
    case 8: s.targa.kind = s.mapped ? FrameKind::mapped8 : FrameKind::grey8; break;
    case 16: s.targa.kind = FrameKind::rgb16; break;
    case 24: s.targa.kind = FrameKind::rgb24; break;
    default: s.targa.kind = FrameKind::rgb32; break;
    }

    // A count of 0 writes nothing and still ends with exit code 0.
    for (int k = 0; k < s.count; ++k) {
        const int frame = s.first + k;
        char number[16];
        std::snprintf(number, sizeof number, "%04d.TGA", frame);
        // The folder applies to --name as well. With the defaults, frame 7 becomes ./ABCD0007.TGA.
        const std::string path = s.dir + "/" + (s.name.empty() ? s.prefix + number : s.name);
        // The motion repeats every 100 frames whatever --count says: frame 101 has the ball and
        // bar where frame 1 has them, and only the number differs.
        const std::vector<Rgb> pixels =
            s.black ? std::vector<Rgb>(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height))
                    : paint_frame(s.width, s.height, frame, 100);
        // The first failure ends the run, and the frames already written stay in the folder.
        if (!write_all(path, encode_targa(pixels, s.width, s.height, s.targa))) {
            std::fprintf(stderr, "framegen: cannot write %s\n", path.c_str());
            return 1;
        }
        // Further frames would overwrite the same file, so a given name stops after the first one.
        if (!s.name.empty()) break;
    }
    return 0;
}
