#include "shared/errors.h"

#include <array>
#include <utility>

namespace seq {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 20> kMessages{{
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

}  // namespace

std::string_view error_message(int error_number) {
    for (const auto& [number, text] : kMessages)
        if (number == error_number) return text;
    return "Unprintable error";
}

}  // namespace seq
