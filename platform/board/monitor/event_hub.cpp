/*
 * Keeps the newest status and picture, each with a sequence number that rises by one when it is
 * replaced. take compares those numbers with a listener's own Seen and hands out what differs. One
 * mutex covers all state, and values go out as shared pointers, so no picture is copied under it.
 */
#include "platform/board/monitor/event_hub.h"

namespace seq {

bool EventHub::publish_status(std::string json) {
    auto value = std::make_shared<const std::string>(std::move(json));
    std::lock_guard lock(mutex_);
    // An unchanged status keeps its number, so listeners are not sent it twice.
    if (status_ && *status_ == *value) return false;
    status_ = std::move(value);
    ++status_seq_;
    return true;
}

void EventHub::publish_screen(Picture png) {
    std::lock_guard lock(mutex_);
    screen_ = std::move(png);
    ++screen_seq_;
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

EventHub::News EventHub::take(Seen& seen) const {
    std::lock_guard lock(mutex_);
    News news;
    news.closed = closed_;
    if (status_seq_ != seen.status) news.status = status_;
    if (screen_seq_ != seen.screen) news.screen = screen_;
    seen = {status_seq_, screen_seq_};
    return news;
}

void EventHub::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

}  // namespace seq
