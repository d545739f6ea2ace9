/*
 * Turns a run-time error value into the text shown to the user, by a linear search through a fixed
 * table. The texts are string literals, so the returned view stays valid for the whole run.
 */
#include "shared/errors.h"

#include <array>
#include <utility>

namespace seq {

namespace {

// The size is written out: a new pair needs it raised, and a size above the number of pairs would
// add blank ones, a zero value with empty text.
constexpr std::array<std::pair<DosError, std::string_view>, 20> kMessages{{
    {DosError::illegal_function_call, "Illegal function call"},
    {DosError::overflow, "Overflow"},
    {DosError::out_of_memory, "Out of memory"},
    {DosError::device_timeout, "Device timeout"},
    {DosError::device_fault, "Device fault"},
    {DosError::out_of_paper, "Out of paper"},
    {DosError::file_not_found, "File not found"},
    {DosError::device_io_error, "Device I/O error"},
    {DosError::file_already_exists, "File already exists"},
    {DosError::disk_full, "Disk full"},
    {DosError::input_past_end, "Input past end of file"},
    {DosError::bad_file_name, "Bad file name"},
    {DosError::too_many_files, "Too many files"},
    {DosError::device_unavailable, "Device unavailable"},
    {DosError::permission_denied, "Permission denied"},
    {DosError::disk_not_ready, "Disk not ready"},
    {DosError::disk_media_error, "Disk-media error"},
    {DosError::rename_across_disks, "Rename across disks"},
    {DosError::path_file_access_error, "Path/File access error"},
    {DosError::path_not_found, "Path not found"},
}};

}  // namespace

std::string_view error_message(DosError error) {
    for (const auto& [value, text] : kMessages)
        if (value == error) return text;
    // DosError::none ends here too, as it has no row.
    return "Unprintable error";
}

}  // namespace seq
