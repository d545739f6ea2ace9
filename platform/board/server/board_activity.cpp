#include "platform/board/server/board_activity.h"

#include <algorithm>
#include <utility>

namespace seq {

namespace {

// Far more than any client can draw in the window; keeps the memory bounded
// whatever a client does.
constexpr std::size_t max_recent = 1 << 16;

constexpr BoardActivity::Clock::duration minimum_span = std::chrono::milliseconds(250);

void forget_old(std::deque<BoardActivity::Clock::time_point>& recent,
                BoardActivity::Clock::time_point now) {
    while (!recent.empty() && now - recent.front() >= BoardActivity::rate_window) recent.pop_front();
}

}  // namespace

void BoardActivity::count_frame(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    ++frames_;
    forget_old(recent_, now);
    if (recent_.size() >= max_recent) recent_.pop_front();
    recent_.push_back(now);
}

void BoardActivity::set_client_name(std::string name) {
    std::lock_guard lock(mutex_);
    client_name_ = std::move(name);
}

std::string BoardActivity::client_name() const {
    std::lock_guard lock(mutex_);
    return client_name_;
}

BoardActivity::Reading BoardActivity::read(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    forget_old(recent_, now);
    // Over the whole window, or since the first frame in it when a burst
    // began less than a window ago, so that a short playback reads at its
    // own pace; never over less than a quarter of a second.
    Clock::duration span = rate_window;
    if (!recent_.empty()) span = std::clamp<Clock::duration>(now - recent_.front(), minimum_span, rate_window);
    const double seconds = std::chrono::duration<double>(span).count();
    return {frames_, static_cast<double>(recent_.size()) / seconds};
}

}  // namespace seq
