#include <limits.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cstddef>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_lookup.h"
#include "platform/sys/files.h"

namespace seq::dosfs {

namespace {

constexpr std::uint32_t followed_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The folder itself gone, moved, unmounted, or notices lost: what the view
// holds can no longer be trusted.
constexpr std::uint32_t view_lost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

std::string folded(std::string_view name) { return dos_upper(name); }

}  // namespace

void FolderView::read_notices() {
    alignas(inotify_event) std::byte buffer[16384];
    // The kernel hands over every notice that fits: a read that left room
    // for the longest one took all there were.
    constexpr std::size_t longest_notice = sizeof(inotify_event) + NAME_MAX + 1;
    for (;;) {
        const auto got = sys::read_some(notices_.get(), buffer);
        if (!got || *got == 0) return;  // EAGAIN: every notice so far is applied
        const std::size_t n = *got;
        for (std::size_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & view_lost) {
                current_ = false;
                continue;
            }
            if (event->len == 0) continue;
            const std::string name(event->name);  // NUL-padded by the kernel
            std::vector<std::string>& entries = by_folded_[folded(name)];
            const auto found = std::find(entries.begin(), entries.end(), name);
            // Applied in order on top of a read made after the watch began,
            // so a name present twice or removed twice settles right.
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                if (found == entries.end()) {
                    entries.push_back(name);
                    ++entry_count_;
                }
            } else if (found != entries.end()) {
                entries.erase(found);
                // Only an empty folder can be made to fold case: what was
                // known of it is to be looked at again.
                if (--entry_count_ == 0) ++generation_;
            }
        }
        if (n + longest_notice <= sizeof(buffer)) return;
    }
}

bool FolderView::follow(const std::string& directory) {
    if (notices_ && current_ && directory_ == directory) {
        read_notices();
        if (current_) return true;
    }
    notices_.reset();
    by_folded_.clear();
    entry_count_ = 0;
    ++generation_;
    current_ = false;
    directory_ = directory;
    auto notices = sys::change_notices();
    if (!notices) return false;
    // Watched first, read second: every change after the read began is
    // among the notices.
    if (!sys::watch_changes(notices->get(), detail::directory_for_call(directory), followed_changes)) return false;
    notices_ = std::move(*notices);
    const auto names = sys::directory_names(directory);
    if (!names) return false;  // and the notices are closed at the next follow
    for (const std::string& name : *names) by_folded_[folded(name)].push_back(name);
    entry_count_ = names->size();
    current_ = true;
    read_notices();
    return current_;
}

std::optional<std::vector<std::string>> FolderView::twins(const std::string& directory, std::string_view name) {
    if (!follow(directory)) return std::nullopt;
    const auto found = by_folded_.find(folded(name));
    if (found == by_folded_.end()) return std::vector<std::string>{};
    std::vector<std::string> entries = found->second;
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace seq::dosfs
