#include "shared/frame_files.h"

#include <variant>

#include "platform/dosfs/dosfs.h"
#include "shared/file_name_check.h"

namespace seq {

DosError rename_frame(std::string_view old_name, std::string_view new_name,
                      dosfs::FolderView* view) {
    auto old_checked = check_file_name(old_name, NameUse::rename);
    if (auto* error = std::get_if<DosError>(&old_checked)) return *error;
    auto new_checked = check_file_name(new_name, NameUse::rename);
    if (auto* error = std::get_if<DosError>(&new_checked)) return *error;
    return dosfs::rename_file(std::get<CheckedName>(old_checked).path,
                              std::get<CheckedName>(new_checked).path, view);
}

DosError erase_frame(std::string_view name) {
    auto checked = check_file_name(name, NameUse::erase);
    if (auto* error = std::get_if<DosError>(&checked)) return *error;
    return dosfs::erase_matching(std::get<CheckedName>(checked).path);
}

DosError create_list(std::string_view name, dosfs::OutputFile& list) {
    auto checked = check_file_name(name, NameUse::create);
    if (auto* error = std::get_if<DosError>(&checked)) return *error;
    return list.create(std::get<CheckedName>(checked).path);
}

}  // namespace seq
