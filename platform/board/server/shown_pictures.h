// The whole pictures the board has shown, for its monitor: the live page,
// /screen.png and the flipbook.
//
// A picture is taken only between drawing sessions (when a client hands
// the state block back, or has gone), never while one draws, so that no
// picture the monitor shows mixes two frames. The service loop, the one
// thread that draws, takes them; the monitor's threads only read.
//
// The newest pictures are kept as the board holds them (its pixels and
// colour table, no encoding), each with the board's count of frames when
// it was taken and the file last shown: the last `capacity` of them, at
// most max_pictures and no more than fit in max_bytes (at least one).
// Pictures handed out stay valid while they are held; a picture's memory
// is used again for a newer one once nobody holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/server/board_screen.h"

namespace seq {

struct ShownPicture {
    std::uint64_t serial = 0;  // 1 for the first picture taken, then counting up; 0: none yet
    std::uint64_t frames = 0;  // the board's count of frames when it was taken
    std::string name;          // the file last shown, "" when unknown
    ScreenPicture picture;
};

class ShownPictures {
public:
    static constexpr std::size_t max_pictures = 250;
    static constexpr std::size_t max_bytes = std::size_t{256} << 20;

    // Starts with the screen as it is (serial 0), shown until the first
    // picture is taken; that one is not kept in the book.
    explicit ShownPictures(const BoardScreen& screen);

    // The pictures of this many bytes that are kept at most.
    static std::size_t capacity_for(std::size_t picture_bytes);
    std::size_t capacity() const { return capacity_; }

    // Takes the screen as a new picture. Only the drawing thread calls it,
    // between sessions.
    void take(const BoardScreen& screen, std::string name, std::uint64_t frames);

    // The newest picture (serial 0 before any was taken).
    std::shared_ptr<const ShownPicture> latest() const;
    // The one of that serial while it is kept, else null.
    std::shared_ptr<const ShownPicture> find(std::uint64_t serial) const;

    struct Entry {
        std::uint64_t serial = 0;
        std::uint64_t frames = 0;
        std::string name;
    };
    // What the book holds, oldest first.
    std::vector<Entry> entries() const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<ShownPicture>> book_;
    std::shared_ptr<ShownPicture> latest_;
    std::uint64_t next_serial_ = 1;
};

}  // namespace seq
