// Folder views for a process that serves many command lines in the same
// folders: the resident command interpreter of a tool run. While a
// FollowedFolders lives, every lookup of a name under another case in this
// process (the case-twin check of a new name, a name typed in another case)
// is answered from a view of the folder read once and kept current by the
// kernel's change notices (FolderView), so that it costs the same in a
// folder of 10 frames or of 9,999; a change that any program made before
// the lookup shows in it. Where a view cannot answer (no notices to be
// had, a limit reached, the folder gone) or could miss a change (a network
// file system, whose notices do not see other machines' changes) the
// lookup is made afresh.
//
// At most one lives at a time; lookups outside its life are made afresh,
// as in every other program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dosfs.h"

namespace seq::dosfs {

class FollowedFolders {
public:
    FollowedFolders();
    ~FollowedFolders();
    FollowedFolders(const FollowedFolders&) = delete;
    FollowedFolders& operator=(const FollowedFolders&) = delete;

    // The one alive, if any.
    static FollowedFolders* current();

    // As FolderView::twins, from the view of `directory`, made at its first
    // lookup. A few folders are followed at once (a copy's source and target
    // folders, PICLOAD's): the one used longest ago makes room for a new one.
    std::optional<std::vector<std::string>> twins(const std::string& directory, std::string_view name);

private:
    struct Followed {
        std::string directory;
        FolderView view;
    };
    std::vector<std::unique_ptr<Followed>> followed_;  // last used first
};

}  // namespace seq::dosfs
