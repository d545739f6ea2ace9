#include "platform/board/server/snapshot_writer.h"

#include <optional>
#include <span>
#include <utility>

#include "platform/board/server/log_line.h"
#include "platform/sys/files.h"

namespace seq {

SnapshotWriter::SnapshotWriter(std::string path) : file_(std::move(path)), thread_([this] { run(); }) {}

SnapshotWriter::~SnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// The rows changed so far go into the next picture's file as they are
// rendered, while the client still draws, so that the closing call finds
// little left to write.
void SnapshotWriter::drawn(const BoardScreen& screen) {
    use_ready_file();
    png_.update(screen);
    png_.hand_out_changes(false, [&](std::size_t at, std::span<const std::uint8_t> bytes) {
        return file_.write_ahead(at, bytes);
    });
}

void SnapshotWriter::use_ready_file() {
    if (file_.has_ready()) return;
    std::lock_guard lock(mutex_);
    if (!ready_) return;
    file_.use_ready(std::move(ready_), ready_size_);
    png_.start_copy();
}

void SnapshotWriter::take(const BoardScreen& screen) {
    use_ready_file();
    png_.update(screen);
    const std::span<const std::uint8_t> picture = png_.file();
    // Without a ready file (pictures come faster than files are made
    // ready, or writing ahead failed) the picture makes its file as it goes.
    const bool written_ahead =
        file_.has_ready() && png_.hand_out_changes(true, [&](std::size_t at, std::span<const std::uint8_t> bytes) {
            return file_.write_ahead(at, bytes);
        });
    const std::optional<std::string> failed =
        written_ahead ? file_.put_ready_in_place(picture.size()) : file_.replace(picture);
    if (failed) log_line("snapshot: " + *failed + remove_older_picture());
    {
        std::lock_guard lock(mutex_);
        if (std::string older = file_.take_displaced(); !older.empty()) to_remove_.push_back(std::move(older));
        ready_wanted_ = picture.size();
    }
    // The thread is woken once the answer is out (answered): waking it
    // costs the caller tens of microseconds here.
    unannounced_ = true;
}

void SnapshotWriter::answered() {
    if (!std::exchange(unannounced_, false)) return;
    wake_.notify_one();
}

bool SnapshotWriter::wait_idle(std::chrono::milliseconds timeout) {
    answered();
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return !busy_ && to_remove_.empty() && ready_wanted_ == 0; });
}

void SnapshotWriter::run() {
    const std::string folder = file_.folder();
    std::unique_lock lock(mutex_);
    for (;;) {
        busy_ = false;
        idle_.notify_all();
        wake_.wait(lock, [&] { return stopping_ || !to_remove_.empty() || ready_wanted_ != 0; });
        busy_ = true;
        std::vector<std::string> removing = std::exchange(to_remove_, {});
        // A file is made only while none waits to be used.
        const std::size_t making = ready_ || stopping_ ? 0 : ready_wanted_;
        ready_wanted_ = 0;
        lock.unlock();
        for (const std::string& older : removing) (void)sys::unlink(older);
        sys::Fd made = making != 0 ? PictureFile::make_ready(folder, making) : sys::Fd{};
        lock.lock();
        if (made) {
            ready_ = std::move(made);
            ready_size_ = making;
        }
        if (stopping_ && to_remove_.empty()) {
            busy_ = false;
            idle_.notify_all();
            return;
        }
    }
}

// A snapshot that could not be written must not leave an older picture in
// its place, where a script that copies it after the viewer has ended
// would take the wrong frame: the older one goes. What became of it, for
// the log line.
std::string SnapshotWriter::remove_older_picture() const {
    const auto removed = sys::unlink(file_.path());
    if (removed) return "; the older picture there is removed";
    if (removed.error().is(ENOENT)) return {};
    return "; the older picture there cannot be removed either: " + removed.error().text();
}

}  // namespace seq
