// The monitor's push channel: the newest status and the newest screen
// picture, and the pages listening for them (Server-Sent Events).
//
// Publishing only replaces the newest value, so a slow page skips pictures
// instead of holding anyone up. The number of listening pages is bounded,
// since each one keeps a thread of the web server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace seq {

class EventHub {
public:
    static constexpr int max_listeners = 8;

    void publish_status(std::string json);
    void publish_screen(std::string png_base64);

    // A listener's place; false when all are taken.
    bool join();
    void leave();
    int listeners() const;

    struct Seen {
        std::uint64_t status = 0;
        std::uint64_t screen = 0;
    };
    enum class Wait { news, quiet, closed };
    // Waits up to `timeout` for a value newer than `seen`; on news `events`
    // holds the event-stream text to send and `seen` is brought up to date.
    Wait wait(Seen& seen, std::string& events, std::chrono::milliseconds timeout);

    // Wakes and ends every wait, for the shutdown.
    void close();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t status_seq_ = 0;
    std::uint64_t screen_seq_ = 0;
    std::shared_ptr<const std::string> status_;
    std::shared_ptr<const std::string> screen_;
    int listeners_ = 0;
    bool closed_ = false;
};

}  // namespace seq
