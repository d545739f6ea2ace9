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
#include "platform/dosfs/host_lookup.h"

namespace seq::dosfs {

class FollowedFolders {
public:
    FollowedFolders();
    ~FollowedFolders();
    FollowedFolders(const FollowedFolders&) = delete;
    FollowedFolders& operator=(const FollowedFolders&) = delete;

    // The one alive, if any.
    static FollowedFolders* current();

    // What the folder `directory` holds of `name`, from its view, made at
    // its first lookup; nothing where the lookup is to be made afresh.
    // Either the folder finds every spelling of a name itself
    // (`folds_case`, so the name as written is looked up), or `twins` are
    // its entries equal to `name` ignoring case, in byte order, the name
    // itself among them when it is there. What the folder is (its file
    // system, whether it folds case) is read with the view and kept while
    // the view's notices show the same folder; a folder named by a path
    // other than the current one is checked to be the one followed.
    // A few folders are followed at once (a copy's source and target
    // folders, PICLOAD's): the one used longest ago makes room for a new one.
    struct Answer {
        bool folds_case = false;
        std::vector<std::string> twins;
    };
    std::optional<Answer> look_up(const std::string& directory, std::string_view name);

private:
    struct Followed {
        std::string directory;
        FolderView view;
        std::optional<detail::FolderFacts> facts;  // read at the view's generation below
        unsigned long facts_generation = 0;
    };
    Followed& followed(const std::string& directory);
    std::vector<std::unique_ptr<Followed>> followed_;  // last used first
};

}  // namespace seq::dosfs
