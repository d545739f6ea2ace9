// What the monitor tells about the board's use: whether a client is
// connected, how many frames (pictures: sessions that drew at least one
// row; one that drew nothing is no frame) and how many a second over the
// last seconds, the file the last drawing client showed, and the frame
// rate the board holds its clients to. Written by the client's thread (and
// set_fps), read by the monitor's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace seq {

class BoardActivity {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration rate_window = std::chrono::seconds(2);

    void set_connected(bool connected) { connected_.store(connected, std::memory_order_relaxed); }
    bool connected() const { return connected_.load(std::memory_order_relaxed); }

    void count_frame(Clock::time_point now = Clock::now());

    // The file the last client showed ("" when unknown).
    void set_client_name(std::string name);
    std::string client_name() const;
    // Frames a second the board holds its clients to; 0: no limit.
    void set_fps_limit(double fps) { fps_limit_.store(fps, std::memory_order_relaxed); }
    double fps_limit() const { return fps_limit_.load(std::memory_order_relaxed); }

    struct Reading {
        std::uint64_t frames = 0;
        double frames_per_second = 0;
    };
    Reading read(Clock::time_point now = Clock::now()) const;

private:
    std::atomic<bool> connected_{false};
    std::atomic<double> fps_limit_{0};
    mutable std::mutex mutex_;
    std::uint64_t frames_ = 0;
    mutable std::deque<Clock::time_point> recent_;
    std::string client_name_;
};

}  // namespace seq
