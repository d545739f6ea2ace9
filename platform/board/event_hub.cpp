/*
 * Passes the newest status and picture from a publisher to waiting listeners. Publishing swaps in
 * a new shared string under the mutex and raises its sequence number; wait() compares those
 * numbers with the listener's own Seen, so a slow listener gets the latest value in one step.
 */
#include "platform/board/event_hub.h"

namespace seq {

void EventHub::publish_status(std::string json) {
    auto value = std::make_shared<const std::string>(std::move(json));
    {
        std::lock_guard lock(mutex_);
        // An unchanged status keeps its number, so it can be published on every pass without
        // waking anyone.
        if (status_ && *status_ == *value) return;
        status_ = std::move(value);
        ++status_seq_;
    }
    changed_.notify_all();
}

void EventHub::publish_screen(std::string png_base64) {
    auto value = std::make_shared<const std::string>(std::move(png_base64));
    {
        std::lock_guard lock(mutex_);
        screen_ = std::move(value);
        ++screen_seq_;
    }
    changed_.notify_all();
}

bool EventHub::join() {
    std::lock_guard lock(mutex_);
    if (closed_ || listeners_ >= max_listeners) return false;
    ++listeners_;
    return true;
}

void EventHub::leave() {
    std::lock_guard lock(mutex_);
    --listeners_;
}

int EventHub::listeners() const {
    std::lock_guard lock(mutex_);
    return listeners_;
}

EventHub::Wait EventHub::wait(Seen& seen, std::string& events, std::chrono::milliseconds timeout) {
    std::shared_ptr<const std::string> status;
    std::shared_ptr<const std::string> screen;
    {
        std::unique_lock lock(mutex_);
        const bool news = changed_.wait_for(lock, timeout, [&] {
            return closed_ || status_seq_ != seen.status || screen_seq_ != seen.screen;
        });
        if (closed_) return Wait::closed;
        if (!news) return Wait::quiet;
        // Copying the pointer keeps the string alive after the unlock, even if a publisher
        // replaces it meanwhile.
        if (status_seq_ != seen.status) status = status_;
        if (screen_seq_ != seen.screen) screen = screen_;
        // Taken under the same lock as the values, so a later publication counts as news next
        // time.
        seen = {status_seq_, screen_seq_};
    }
    // Formatting a picture of a few hundred kilobytes happens outside the lock.
    events.clear();
    if (status) events += "event: status\ndata: " + *status + "\n\n";
    if (screen) events += "event: screen\ndata: " + *screen + "\n\n";
    return Wait::news;
}

void EventHub::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace seq
