// The --snapshot picture: the screen as PNG after every client disconnects.
//
// A thread of its own renders and writes, so the next client is not kept
// waiting. While a client draws, the board tells the writer (drawn), which
// copies and renders the rows changed so far; when the client hands the
// state block back the board takes the picture (take): only the rows
// changed since are copied then, and the writer renders those and writes
// the file. When clients come and go faster than pictures can be written,
// only the newest screen is written: it is the one a reader wants. A
// picture that cannot be written takes the older one away with it (one log
// line says both), so that the file never shows a screen older than the
// last one taken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/board/server/board_screen.h"
#include "platform/board/server/stored_png.h"

namespace seq {

class SnapshotWriter {
public:
    explicit SnapshotWriter(std::string path);
    ~SnapshotWriter();  // writes what is still pending, then ends the thread
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // The screen as it is now is the next picture. The screen must outlive
    // the writer.
    void take(const BoardScreen& screen);
    // Rows of the screen have changed: the writer may render them ahead of
    // the picture. Costs the caller next to nothing.
    void drawn(const BoardScreen& screen);
    // Waits at most `timeout` until every picture taken so far is in place
    // (or was refused, with a log line); true when it is.
    bool wait_written(std::chrono::milliseconds timeout);
    // Waits at most `timeout` until the writer has nothing left to do, the
    // next picture's file made ready included; true when it has not.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    void run();
    std::string remove_older_picture() const;

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::uint64_t taken_count_ = 0;    // pictures taken so far
    std::uint64_t written_count_ = 0;  // of those, the last one dealt with
    // The writer's copy of the screen: all of it as of the last take while
    // a picture is pending, else as of the last drawn or take.
    ScreenPicture copy_;
    ScreenCopyVersions copied_;
    StoredPng png_;
    bool have_pending_ = false;
    bool idle_ = false;  // waiting, every earlier picture dealt with
    bool stopping_ = false;
    std::atomic<const BoardScreen*> drawn_screen_{nullptr};
    std::thread thread_;
};

}  // namespace seq
