// The --snapshot picture: the screen as PNG after every client disconnects.
//
// The drawing thread renders and writes it itself, so that a picture costs
// no hand-over to another thread, each of which costs tens of
// microseconds on a machine whose processors wake each other slowly: while
// a client draws, the board tells the writer (drawn), which renders the
// rows changed so far and writes them into the next picture's file, still
// unnamed; when the client hands the state block back, the board takes the
// picture (take), which renders and writes what is left and puts the file
// in place before it returns. What no one waits for, the older picture's
// file removed and the next one's made ready, a thread of the writer's own
// does meanwhile, woken once a picture when its answer is out (answered).
// A picture that cannot be written takes the older one away with it (one
// log line says both), so that the file never shows a screen older than
// the last one taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/server/board_screen.h"
#include "platform/board/server/picture_file.h"
#include "platform/board/server/stored_png.h"
#include "platform/sys/fd.h"

namespace seq {

class SnapshotWriter {
public:
    explicit SnapshotWriter(std::string path);
    ~SnapshotWriter();  // the older picture's file removed, then the thread ends
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // The screen as it is now is the picture: in place when this returns,
    // or refused with a log line and the older picture removed.
    void take(const BoardScreen& screen);
    // Rows of the screen have changed: they are rendered now, ahead of the
    // picture.
    void drawn(const BoardScreen& screen);
    // The picture taken last has been answered for: the writer's thread may
    // now do what no one waits for.
    void answered();
    // Waits at most `timeout` until the writer's thread has nothing left to
    // do, the next picture's file made ready included; true when it has
    // not.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    void use_ready_file();
    void run();
    std::string remove_older_picture() const;

    // The drawing thread's.
    PictureFile file_;
    StoredPng png_;
    bool unannounced_ = false;  // a picture taken, the thread not yet woken for it

    // Between it and the writer's thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::string> to_remove_;  // older pictures' files
    std::size_t ready_wanted_ = 0;        // the size of the next picture's file to make; 0: none
    sys::Fd ready_;                       // made, not yet used
    std::size_t ready_size_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace seq
