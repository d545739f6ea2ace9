// Small file helpers for fixtures. Each fails the running test when it
// cannot do its job, so a fixture that was not made is never mistaken for
// a result.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace seq::test {

// Writes `bytes` as the whole file, created or emptied first.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// Sorted names of the entries of a folder (dot files included).
std::vector<std::string> list_dir(const std::filesystem::path& dir);

}  // namespace seq::test
