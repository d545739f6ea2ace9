/*
 * Paints one picture, makes a grainy copy of it, and writes a Targa file for each listed kind into
 * a fresh temporary folder. The list of kinds is the one source of names: the constructor builds
 * the file names from it, and callers find a file by the same name. A single shared object holds
 * the folder, and its destructor removes it.
 */
#include "bench/bench_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "framegen/frame_painter.h"

namespace seq::bench {

namespace fs = std::filesystem;

namespace {

// Each channel moved by -16 to +16, from a fixed pseudo-random sequence, so
// that every run makes the same frame.
std::vector<Rgb> with_grain(std::vector<Rgb> picture) {
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The upper half of the state is used because the low bits of such a generator repeat
        // after short periods. The remainder is 0 to 32, so the result is -16 to 16.
        return static_cast<int>(state >> 16 & 0xFFFF) % 33 - 16;
    };
    // The sum is an int, so 250 + 16 is cut to 255 instead of wrapping round to 10.
    auto moved = [&next](std::uint8_t c) { return static_cast<std::uint8_t>(std::clamp(c + next(), 0, 255)); };
    // Braces evaluate left to right, so red, green and blue draw their numbers in a fixed order.
    for (Rgb& p : picture) p = {moved(p.r), moved(p.g), moved(p.b)};
    return picture;
}

}  // namespace

const std::vector<BenchFrame>& frame_kinds() {
    static const std::vector<BenchFrame> kinds = {
        {"raw24", {FrameKind::rgb24, false, false, true}},
        {"rle24", {FrameKind::rgb24, true, false, true}},
        {"mapped8", {FrameKind::mapped8, false, false, true}},
        {"raw16", {FrameKind::rgb16, false, false, true}},
        {"raw24_grain", {FrameKind::rgb24, false, false, true}, true},
        {"rle24_grain", {FrameKind::rgb24, true, false, true}, true},
    };
    return kinds;
}

BenchFrames::BenchFrames() {
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real folder name.
    std::string pattern = (fs::temp_directory_path() / "viewer-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    // Frame 50 of 100: the ball and the bar stand mid-picture, as in a
    // sequence's typical frame.
    const std::vector<Rgb> picture = paint_frame(frame_width, frame_height, 50, 100);
    const std::vector<Rgb> grainy = with_grain(picture);
    for (const BenchFrame& kind : frame_kinds()) {
        const auto encoded = encode_targa(kind.grain ? grainy : picture, frame_width, frame_height, kind.options);
        std::ofstream out(path(kind.name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
        if (!out) throw std::runtime_error("cannot write " + path(kind.name));
    }
}

BenchFrames::~BenchFrames() {
    std::error_code ignored;
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the program.
    fs::remove_all(folder_, ignored);
}

std::string BenchFrames::path(const std::string& kind) const { return folder_ + "/" + kind + ".tga"; }

std::vector<std::uint8_t> BenchFrames::bytes(const std::string& kind) const {
    // A file that does not open reads as ended at once, so an unknown kind gives an empty vector.
    std::ifstream in(path(kind), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const BenchFrames& bench_frames() {
    static const BenchFrames frames;
    return frames;
}

}  // namespace seq::bench
