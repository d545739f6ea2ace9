// Error values of the DOS-style services.
//
// Each value is the run-time error number that a tool's error stop reports
// for that cause, so a failure passes up unchanged from the system call
// wrapper to the one message table (shared/errors.h) without a second
// mapping on the way.
#pragma once

namespace seq {

enum class DosError : int {
    none = 0,
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    device_timeout = 24,
    device_fault = 25,
    out_of_paper = 27,
    file_not_found = 53,
    device_io_error = 57,
    file_already_exists = 58,
    disk_full = 61,
    input_past_end = 62,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    rename_across_disks = 74,
    path_file_access_error = 75,
    path_not_found = 76,
};

constexpr int error_number(DosError e) { return static_cast<int>(e); }
constexpr bool failed(DosError e) { return e != DosError::none; }

}  // namespace seq
