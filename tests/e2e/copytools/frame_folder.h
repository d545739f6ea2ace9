// Small fake frames for the copy tools' tests: each frame's bytes name its
// prefix and number, with bytes no text copy would keep, so a copy, a rename
// or a shift shows in what every file holds.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_files.h"

namespace seq::test {

inline std::string frame_bytes(const std::string& name) {
    return std::string("\0\xff\r\n", 4) + name + std::string("\x1a\0", 2);
}

// prefix + four-digit number + ".TGA"
inline std::string frame_name(const std::string& prefix, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return prefix + digits + ".TGA";
}

// Writes the frames first..last of the prefix.
inline void put_frames(const std::filesystem::path& dir, const std::string& prefix, int first,
                       int last) {
    for (int n = first; n <= last; ++n) {
        const std::string name = frame_name(prefix, n);
        write_file(dir / name, frame_bytes(name));
    }
}

// Every entry of the folder with its bytes: names, contents and nothing else.
using FolderContents = std::map<std::string, std::string>;
inline FolderContents folder_contents(const std::filesystem::path& dir) {
    FolderContents files;
    for (const std::string& name : list_dir(dir)) files[name] = read_file(dir / name);
    return files;
}

}  // namespace seq::test
