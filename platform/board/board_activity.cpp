#include "board_activity.h"

namespace seq {

namespace {

// Far more than any client can draw in the window; keeps the memory bounded
// whatever a client does.
constexpr std::size_t max_recent = 1 << 16;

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

BoardActivity::Reading BoardActivity::read(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    forget_old(recent_, now);
    const double seconds = std::chrono::duration<double>(rate_window).count();
    return {frames_, static_cast<double>(recent_.size()) / seconds};
}

}  // namespace seq
