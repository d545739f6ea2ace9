#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/dosfs/host_path.h"
#include "platform/dosfs/typed_name.h"
#include "platform/seqcmd/dos_names.h"
#include "platform/dosfs/dosfs.h"

namespace seq::seqcmd {

namespace {

std::string directory_or_current(std::string_view path) {
    return dosfs::directory_for_call(dosfs::split_last(path).directory);
}

// REN gives a file a new name where it stands; a new name with a directory
// of its own is accepted only when that is the same directory.
bool same_directory(std::string_view old_path, std::string_view new_path) {
    if (dosfs::split_last(new_path).directory.empty()) return true;
    const auto a = dosfs::resolve(directory_or_current(old_path));
    const auto b = dosfs::resolve(directory_or_current(new_path));
    return a && b && dosfs::same_file(*a, *b);
}

}  // namespace

int rename_command(const Words& args) {
    if (args.size() < 2) {
        complain("Required parameter missing");
        return 1;
    }
    if (args.size() > 2) {
        complain("Too many parameters", args[2]);
        return 1;
    }
    const auto old_path = dosfs::typed_host_path(args[0]);
    const auto new_path = dosfs::typed_host_path(args[1]);
    if (!old_path || !new_path) {
        complain("Invalid drive");
        return 1;
    }
    // A new name is one name: a wildcard in it would make a file that every
    // later pattern takes for many.
    if (args[1].find_first_of("?*") != std::string::npos) {
        complain("A new name cannot hold a wildcard", args[1]);
        return 1;
    }
    const std::string_view new_last = dosfs::split_last(*new_path).last;
    if (new_last.empty()) {
        complain("Invalid file name", args[1]);
        return 1;
    }
    if (!same_directory(*old_path, *new_path)) {
        complain("Invalid parameter", args[1]);
        return 1;
    }

    const std::string target = dosfs::join_path(dosfs::split_last(*old_path).directory, new_name_form(new_last));
    switch (const DosError error = dosfs::rename_file(*old_path, target)) {
    case DosError::none:
        return 0;
    case DosError::file_not_found:
        complain("File not found", args[0]);
        return 1;
    case DosError::file_already_exists:
        complain("Duplicate file name", args[1]);
        return 1;
    default:
        complain(error_text(error), args[0]);
        return 1;
    }
}

}  // namespace seq::seqcmd
