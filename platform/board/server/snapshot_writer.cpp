#include "platform/board/server/snapshot_writer.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/board/server/log_line.h"
#include "platform/board/server/png_image.h"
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
        screen.copy_to(pending_);
        have_pending_ = true;
        ++taken_count_;
    }
    wake_.notify_one();
}

bool SnapshotWriter::wait_written(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, timeout, [&] { return written_count_ == taken_count_; });
}

void SnapshotWriter::run() {
    ScreenPicture picture;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> png;
    std::uint64_t dealing_with = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            written_count_ = dealing_with;
            written_.notify_all();
            wake_.wait(lock, [&] { return have_pending_ || stopping_; });
            if (!have_pending_) return;
            std::swap(picture, pending_);
            have_pending_ = false;
            dealing_with = taken_count_;
        }
        render_rgb(picture, rgb);
        // The viewer waits for this picture at its last call: the fast
        // encoding (about a quarter of the time, a larger file) keeps a
        // player's frames coming.
        const Result<void, std::string> written =
            encode_png_rgb(picture.mode.width, picture.mode.height, rgb, true, png)
                ? write_file_atomically(path_, png)
                : Result<void, std::string>(std::string("the PNG encoder refused the picture"));
        if (!written) log_line("snapshot: " + written.error() + remove_older_picture());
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
