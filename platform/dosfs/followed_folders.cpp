#include "platform/dosfs/followed_folders.h"

#include <algorithm>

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

std::optional<std::vector<std::string>> FollowedFolders::twins(const std::string& directory, std::string_view name) {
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
    return followed_.front()->view.twins(directory, name);
}

}  // namespace seq::dosfs
