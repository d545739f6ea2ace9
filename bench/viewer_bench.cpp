// The viewer's routines in process, beside stb_image decoding the same
// files in the same binary.
//
//   viewer_bench [--ratios_csv=FILE] [Google Benchmark flags]
//
// Unless told how many repetitions, every benchmark is repeated nine times
// and the repetitions of all benchmarks interleaved, so that the medians
// compared at the end saw the same machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_frames.h"
#include "viewer/board_protocol.h"
#include "bench/discard_transport.h"
#include "viewer/image_file.h"
#include "viewer/load_picture.h"
#include "viewer/pixel_convert.h"
#include "bench/ratio_reporter.h"
#include "viewer/rle_reader.h"
#include "viewer/tga_header.h"
#include "stb_image.h"

namespace {

using namespace seq;
using namespace seq::bench;

constexpr std::size_t frame_pixels = std::size_t{frame_width} * frame_height;

// A buffer of one frame's pixels at the larger of two sizes, holding bytes
// that are not all alike.
std::vector<std::uint8_t> pixel_buffer(int largest_size) {
    std::vector<std::uint8_t> buffer(frame_pixels * static_cast<std::size_t>(largest_size));
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + i / 640);
    return buffer;
}

// MB/s count the bytes of input pixels. The conversion works in place, so
// each pass converts what the last one left; the work is the same whatever
// the bytes are.
void bm_convert_pixels(benchmark::State& state, int from, int to) {
    std::vector<std::uint8_t> buffer = pixel_buffer(std::max(from, to));
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert_pixels(buffer, frame_pixels, from, to));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_pixels) * from);
}

void bm_map_pixels(benchmark::State& state, int entry_size) {
    std::vector<std::uint8_t> buffer = pixel_buffer(entry_size);
    std::vector<std::uint8_t> table(256 * static_cast<std::size_t>(entry_size));
    std::iota(table.begin(), table.end(), std::uint8_t{0});
    for (auto _ : state) {
        map_pixels(buffer, table, frame_pixels, entry_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_pixels) * entry_size);
}

// One frame as load_picture asks for it: one line per call.
void bm_rle_read(benchmark::State& state) {
    const std::vector<std::uint8_t> file = bench_frames().bytes("rle24");
    // The packets begin after the 18-byte header and the image ID.
    const std::span<const std::uint8_t> packets =
        std::span<const std::uint8_t>(file).subspan(tga_header_size + file[0]);
    std::vector<std::uint8_t> line(frame_width * 3);
    for (auto _ : state) {
        MemoryReader reader(packets);
        RleReader rle;
        if (rle.rle_open(reader, 3) != 0) {
            state.SkipWithError("rle_open failed");
            break;
        }
        for (int row = 0; row < frame_height; ++row) rle.rle_read(line.data(), frame_width);
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_pixels) * 3);
}

// The whole of a viewer's work short of the socket: open, header, colour
// table, strips, conversion, board calls.
void bm_load_picture(benchmark::State& state, const std::string& kind) {
    const std::string path = bench_frames().path(kind);
    DiscardTransport transport;
    Board board(transport);
    BoardState board_state;
    board.board_open(board_state);
    const BoardInfo info = board_info_from(board_state);
    for (auto _ : state) {
        const int result = load_picture(board, info, path, false, 0, 0);
        if (result < 0) {
            state.SkipWithError("load_picture failed");
            break;
        }
    }
    if (transport.bytes_written !=
        static_cast<std::uint64_t>(state.iterations()) * frame_pixels * DiscardTransport::pixel_size)
        state.SkipWithError("not every pixel reached the board");
}

// stb_image's whole work on the same file: open, read, decode to RGBA.
void bm_stb_image(benchmark::State& state, const std::string& kind) {
    const std::string path = bench_frames().path(kind);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        if (!pixels || w != frame_width || h != frame_height) {
            state.SkipWithError("stb_image failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

std::vector<BenchPair> register_benchmarks() {
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
            if (from != to)
                benchmark::RegisterBenchmark(
                    ("convert_pixels/" + std::to_string(from) + "to" + std::to_string(to)).c_str(),
                    bm_convert_pixels, from, to)
                    ->Unit(benchmark::kMicrosecond);
    for (int size : {1, 2, 4})
        benchmark::RegisterBenchmark(("map_pixels/entry" + std::to_string(size)).c_str(),
                                     bm_map_pixels, size)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rle_read/rle24_frame", bm_rle_read)->Unit(benchmark::kMicrosecond);

    std::vector<BenchPair> pairs;
    for (const BenchFrame& kind : frame_kinds()) {
        const std::string ours = "load_picture/" + kind.name;
        const std::string theirs = "stb_image/" + kind.name;
        benchmark::RegisterBenchmark(ours.c_str(), bm_load_picture, kind.name)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(theirs.c_str(), bm_stb_image, kind.name)->Unit(benchmark::kMicrosecond);
        pairs.push_back({"load_picture " + kind.name, ours, theirs});
    }
    // A run-length frame against the raw frame of the same picture: "theirs"
    // is then our own raw frame.
    pairs.push_back({"load_picture rle24 vs raw24", "load_picture/rle24", "load_picture/raw24"});
    pairs.push_back({"load_picture rle24_grain vs raw24_grain", "load_picture/rle24_grain", "load_picture/raw24_grain"});
    return pairs;
}

bool has_flag(const std::vector<char*>& args, std::string_view flag) {
    for (const char* arg : args)
        if (std::string_view(arg).substr(0, flag.size()) == flag) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string csv_path;
    std::vector<char*> args;
    constexpr std::string_view csv_flag = "--ratios_csv=";
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, csv_flag.size()) == csv_flag)
            csv_path = std::string(arg.substr(csv_flag.size()));
        else
            args.push_back(argv[i]);
    }
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_min_time=0.05", "--benchmark_display_aggregates_only=true"};
    if (!has_flag(args, "--benchmark_repetitions"))
        for (std::string& flag : defaults) args.push_back(flag.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    RatioReporter reporter(register_benchmarks(), csv_path);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
