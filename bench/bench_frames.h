// The frames the in-process benchmarks read: one 640x480 frame of each kind,
// written by the demonstration painter into a temporary folder that goes
// away with the object.
#pragma once

#include <string>
#include <vector>

#include "framegen/targa_writer.h"

namespace seq::bench {

inline constexpr int frame_width = 640;
inline constexpr int frame_height = 480;

// One frame the benchmarks read: its label and how it is written.
struct BenchFrame {
    std::string name;  // the benchmark's argument label: raw24, rle24, ...
    TargaOptions options;
    // Film grain over the picture: no two neighbours alike, so that a
    // run-length file is raw packets of 128 pixels, as an encoder writes for
    // a photograph or a noisy render.
    bool grain = false;
};

// The kinds measured beside stb_image: raw and RLE 24-bit (flat, mostly
// short runs, and grainy, mostly raw packets), 8-bit mapped, 16-bit.
const std::vector<BenchFrame>& frame_kinds();

class BenchFrames {
public:
    BenchFrames();
    ~BenchFrames();
    BenchFrames(const BenchFrames&) = delete;
    BenchFrames& operator=(const BenchFrames&) = delete;

    // The file of one kind, by its name in frame_kinds().
    std::string path(const std::string& kind) const;
    // The file's bytes, for benchmarks that work from memory.
    std::vector<std::uint8_t> bytes(const std::string& kind) const;

private:
    std::string folder_;
};

// The one set of frames, made on first use.
const BenchFrames& bench_frames();

}  // namespace seq::bench
