#include "bench/bench_frames.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/framegen/frame_painter.h"

namespace seq::bench {

namespace fs = std::filesystem;

const std::vector<FrameKindSpec>& frame_kinds() {
    static const std::vector<FrameKindSpec> kinds = {
        {"raw24", {FrameKind::rgb24, false, false, true}},
        {"rle24", {FrameKind::rgb24, true, false, true}},
        {"mapped8", {FrameKind::mapped8, false, false, true}},
        {"raw16", {FrameKind::rgb16, false, false, true}},
    };
    return kinds;
}

BenchFrames::BenchFrames() {
    std::string pattern = (fs::temp_directory_path() / "viewer-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    // Frame 50 of 100: the ball and the bar stand mid-picture, as in a
    // sequence's typical frame.
    const std::vector<Rgb> picture = paint_frame(frame_width, frame_height, 50, 100);
    for (const FrameKindSpec& kind : frame_kinds()) {
        const auto encoded = encode_targa(picture, frame_width, frame_height, kind.options);
        std::ofstream out(path(kind.name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
        if (!out) throw std::runtime_error("cannot write " + path(kind.name));
    }
}

BenchFrames::~BenchFrames() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string BenchFrames::path(const std::string& kind) const { return folder_ + "/" + kind + ".tga"; }

std::vector<std::uint8_t> BenchFrames::bytes(const std::string& kind) const {
    std::ifstream in(path(kind), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const BenchFrames& bench_frames() {
    static const BenchFrames frames;
    return frames;
}

}  // namespace seq::bench
