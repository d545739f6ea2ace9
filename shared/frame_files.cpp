/*
 * Carries out a tool's own renames, erases and list creation. Each function passes its names
 * through check_file_name and hands the checked path to the file services; a refused name returns
 * its error before they are asked to change anything.
 */
#include "shared/frame_files.h"

#include "platform/dosfs/dosfs.h"
#include "shared/file_name_check.h"

namespace seq {

DosError rename_frame(std::string_view old_name, std::string_view new_name,
                      dosfs::FolderView* view) {
    const auto old_checked = check_file_name(old_name, NameUse::rename);
    if (!old_checked) return old_checked.error();
    const auto new_checked = check_file_name(new_name, NameUse::rename);
    if (!new_checked) return new_checked.error();
    return dosfs::rename_file(old_checked->path, new_checked->path, view);
}

DosError erase_frame(std::string_view name) {
    const auto checked = check_file_name(name, NameUse::erase);
    if (!checked) return checked.error();
    return dosfs::erase_matching(checked->path);
}

DosError create_list(std::string_view name, dosfs::OutputFile& list) {
    const auto checked = check_file_name(name, NameUse::create);
    if (!checked) return checked.error();
    // The file takes the checked spelling: anim.ifl is created as ANIM.IFL.
    return list.create(checked->path);
}

}  // namespace seq
