// The monitor's push channel: the newest status and the newest screen
// picture, and the pages listening for them.
//
// Publishing only replaces the newest value, so a slow page skips pictures
// instead of holding anyone up. The number of listening pages is bounded,
// so that however many are opened, memory and work stay bounded too.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seq {

class EventHub {
public:
    static constexpr int max_listeners = 8;

    using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;  // PNG

    // True when the status differs from the one before.
    bool publish_status(std::string json);
    void publish_screen(Picture png);

    // A listener's place; false when all are taken.
    bool join();
    void leave();
    int listeners() const;

    struct Seen {
        std::uint64_t status = 0;
        std::uint64_t screen = 0;
    };
    struct News {
        std::shared_ptr<const std::string> status;  // null: none newer than seen
        Picture screen;                             // null: none newer than seen
        bool closed = false;
    };
    // What is newer than `seen`, which is brought up to date. Never waits.
    News take(Seen& seen) const;

    // Ends every listener's stream, for the shutdown.
    void close();

private:
    mutable std::mutex mutex_;
    std::uint64_t status_seq_ = 0;
    std::uint64_t screen_seq_ = 0;
    std::shared_ptr<const std::string> status_;
    Picture screen_;
    int listeners_ = 0;
    bool closed_ = false;
};

}  // namespace seq
