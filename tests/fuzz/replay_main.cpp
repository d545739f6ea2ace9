// Runs a fuzz target over saved inputs, without libFuzzer: every file named
// on the command line, and every file in every folder named (in name order).
// So the corpus of each target is replayed by any compiler, in the plain
// and in the sanitizer build. An input that breaks an invariant aborts with
// its name printed first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run_one(const std::filesystem::path& path) {
    std::fprintf(stderr, "input %s\n", path.c_str());
    std::vector<std::uint8_t> bytes = read_all(path);
    // A copy of exactly the input's size, so that a read past its end is
    // caught by the address sanitizer as it would be under libFuzzer.
    auto* exact = new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)];
    std::copy(bytes.begin(), bytes.end(), exact);
    LLVMFuzzerTestOneInput(exact, bytes.size());
    delete[] exact;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path where(argv[i]);
        std::vector<std::filesystem::path> inputs;
        std::error_code error;
        if (std::filesystem::is_directory(where, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(where))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            std::sort(inputs.begin(), inputs.end());
        } else if (std::filesystem::is_regular_file(where, error)) {
            inputs.push_back(where);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        for (const auto& input : inputs) run_one(input);
        count += inputs.size();
    }
    // An empty corpus would make this test pass without testing anything.
    if (count == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
