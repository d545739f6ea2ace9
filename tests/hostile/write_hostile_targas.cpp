// Writes every hostile Targa file into a folder, under its own name, and a
// list of what each one is: for looking at them with other tools, and for
// seeding the Targa fuzz target's corpus.
//
//   write_hostile_targas FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/hostile/hostile_targas.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_hostile_targas FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    std::ofstream list(folder / "CASES.TXT");
    for (const auto& c : seq::test::hostile_targas()) {
        std::ofstream(folder / c.name, std::ios::binary) << c.bytes;
        list << c.name << "  " << c.bytes.size() << " bytes  " << c.about << "\n";
    }
    return 0;
}
