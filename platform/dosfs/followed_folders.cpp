#include "platform/dosfs/followed_folders.h"

#include <algorithm>

#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

constexpr std::size_t most_followed = 4;

// The process's one set of followed folders while it lives.
FollowedFolders* alive = nullptr;

}  // namespace

FollowedFolders::FollowedFolders() {
    if (!alive) alive = this;
}

FollowedFolders::~FollowedFolders() {
    if (alive == this) alive = nullptr;
}

FollowedFolders* FollowedFolders::current() { return alive; }

FollowedFolders::Followed& FollowedFolders::followed(const std::string& directory) {
    auto found = std::find_if(followed_.begin(), followed_.end(),
                              [&](const auto& f) { return f->directory == directory; });
    if (found == followed_.end()) {
        if (followed_.size() == most_followed) followed_.pop_back();
        auto fresh = std::make_unique<Followed>();
        fresh->directory = directory;
        followed_.insert(followed_.begin(), std::move(fresh));
    } else {
        std::rotate(followed_.begin(), found, found + 1);
    }
    return *followed_.front();
}

namespace {

// The current folder stays the one this process is in, whatever is renamed
// or mounted around it; a folder named by its path is the one followed
// while the path still leads to it.
bool still_the_folder(const std::string& directory, const detail::FolderFacts& facts) {
    if (directory.empty()) return true;
    const auto st = sys::stat(directory);
    return st && st->st_dev == facts.device && st->st_ino == facts.inode;
}

}  // namespace

std::optional<FollowedFolders::Answer> FollowedFolders::look_up(const std::string& directory, std::string_view name) {
    Followed* f = &followed(directory);
    if (f->facts && !still_the_folder(directory, *f->facts)) {
        followed_.front() = std::make_unique<Followed>();
        followed_.front()->directory = directory;
        f = followed_.front().get();
    }
    auto twins = f->view.twins(directory, name);
    if (!twins) return std::nullopt;
    if (!f->facts || f->facts_generation != f->view.generation()) {
        f->facts = detail::folder_facts(directory);
        f->facts_generation = f->view.generation();
    }
    if (!f->facts || !f->facts->notices_see_every_change) return std::nullopt;
    if (f->facts->folds_case) return Answer{true, {}};
    return Answer{false, std::move(*twins)};
}

}  // namespace seq::dosfs
