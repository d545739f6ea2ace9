#include "platform/board/server/snapshot_writer.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/board/server/log_line.h"
#include "platform/board/server/picture_file.h"
#include "platform/sys/files.h"

namespace seq {

SnapshotWriter::SnapshotWriter(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}

SnapshotWriter::~SnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SnapshotWriter::take(const BoardScreen& screen) {
    {
        std::lock_guard lock(mutex_);
        screen.copy_changes_to(copy_, copied_);
        have_pending_ = true;
        ++taken_count_;
    }
    wake_.notify_one();
}

void SnapshotWriter::drawn(const BoardScreen& screen) {
    // No lock: the drawing thread must not wait for a render. A hint that
    // is missed costs only time at the take.
    if (drawn_screen_.exchange(&screen) == nullptr) wake_.notify_one();
}

bool SnapshotWriter::wait_written(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, timeout, [&] { return written_count_ == taken_count_; });
}

bool SnapshotWriter::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, timeout, [&] { return idle_ && !have_pending_ && drawn_screen_ == nullptr; });
}

void SnapshotWriter::run() {
    PictureFile file(path_);
    std::uint64_t dealing_with = 0;
    std::span<const std::uint8_t> picture;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            written_count_ = dealing_with;
            idle_ = true;
            written_.notify_all();
            wake_.wait(lock, [&] { return have_pending_ || stopping_ || drawn_screen_ != nullptr; });
            idle_ = false;
            if (!have_pending_) {
                if (stopping_) return;
                // Ahead of the picture: the rows drawn so far. Not while a
                // picture is pending, whose screen is the one taken.
                if (const BoardScreen* screen = drawn_screen_.exchange(nullptr))
                    screen->copy_changes_to(copy_, copied_);
                png_.update(copy_, copied_);
                continue;
            }
            png_.update(copy_, copied_);
            picture = png_.file();
            have_pending_ = false;
            dealing_with = taken_count_;
        }
        // The viewer waits for this picture at its last call.
        if (const std::optional<std::string> failed = file.replace(picture))
            log_line("snapshot: " + *failed + remove_older_picture());
        {
            std::lock_guard lock(mutex_);
            written_count_ = dealing_with;
        }
        written_.notify_all();
        // No one waits for this part: the viewer has its answer.
        file.prepare_next(picture);
    }
}

// A snapshot that could not be written must not leave an older picture in
// its place, where a script that copies it after the viewer has ended
// would take the wrong frame: the older one goes. What became of it, for
// the log line.
std::string SnapshotWriter::remove_older_picture() const {
    const auto removed = sys::unlink(path_);
    if (removed) return "; the older picture there is removed";
    if (removed.error().is(ENOENT)) return {};
    return "; the older picture there cannot be removed either: " + removed.error().text();
}

}  // namespace seq
