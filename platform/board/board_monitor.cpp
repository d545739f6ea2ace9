/*
 * Serves the board's screen, mode and frame counts to web pages while a second thread keeps them
 * current. serve_pictures polls the screen and the activity and publishes status text and PNG
 * pictures to the hub; each /events request waits on that hub in a server thread and streams what
 * is new. Both threads work on the state in Impl, whose screen and activity are references that
 * must outlive the monitor. start binds before it listens, and stop ends the picture thread, then
 * the hub, then the server.
 */
#include "platform/board/board_monitor.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/board/base64.h"
#include "platform/board/event_hub.h"
#include "platform/board/host_check.h"
#include "platform/board/monitor_page.h"
#include "platform/board/png_image.h"

namespace seq {

namespace {

using namespace std::chrono_literals;

// The integer division gives 33 ms, and this wait comes on top of the encoding time, so costly
// pictures lower the rate.
constexpr auto picture_interval = std::chrono::milliseconds(1000 / 30);
// A comment line now and then shows whether a quiet page is still there.
constexpr auto keep_alive_interval = 15s;

}  // namespace

std::string board_status_json(const BoardMode& mode, const BoardActivity& activity) {
    const BoardActivity::Reading reading = activity.read();
    char json[256];
    std::snprintf(json, sizeof json,
                  "{\"width\":%d,\"height\":%d,\"bits\":%d,\"pixel_size\":%d,\"frames\":%llu,"
                  "\"fps\":%.1f,\"connected\":%s}",
                  mode.width, mode.height, mode.bits, mode.pixel_size(),
                  static_cast<unsigned long long>(reading.frames), reading.frames_per_second,
                  activity.connected() ? "true" : "false");
    return json;
}

struct BoardMonitor::Impl {
    Impl(const BoardScreen& s, const BoardActivity& a) : screen(s), activity(a) {}

    void set_up_routes();
    void serve_pictures();

    const BoardScreen& screen;
    const BoardActivity& activity;
    httplib::Server server;
    EventHub hub;
    std::string bound_address;  // empty for a loopback one
    int port = 0;
    std::thread listener;
    // Lets start() tell a listener that has already returned from one still coming up; atomic
    // because the listener thread sets it while start() polls.
    std::atomic<bool> listen_ended{false};
    std::thread pictures;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

void BoardMonitor::Impl::set_up_routes() {
    // An event stream holds its pool thread for as long as the page listens, so 8 listeners out of
    // 12 threads leave four for the other requests.
    server.new_task_queue = [] { return new httplib::ThreadPool(EventHub::max_listeners + 4); };
    server.set_read_timeout(5s);
    server.set_write_timeout(5s);
    server.set_payload_max_length(1024);
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; connect-src 'self'; img-src data:; "
         "style-src 'unsafe-inline'; frame-ancestors 'none'"},
    });
    // Runs before any route is chosen, so the check covers every path; Unhandled lets the request
    // go on to its route.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (is_allowed_host(request.get_header_value("Host"), bound_address))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("This monitor answers only to a loopback host name.\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(monitor_page_html.data(), monitor_page_html.size(), "text/html; charset=utf-8");
    });
    server.Get("/monitor.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(monitor_page_script.data(), monitor_page_script.size(),
                             "text/javascript; charset=utf-8");
    });
    server.Get("/status", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(board_status_json(screen.mode(), activity), "application/json");
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        // A successful join is paired with the leave() in the release callback below; the refusal
        // returns before that callback is set, so the count stays right.
        if (!hub.join()) {
            response.status = 503;
            response.set_content("Too many monitor pages are open.\n", "text/plain");
            return;
        }
        wake.notify_one();
        // Starts at zero, so a new page gets the current status and picture at once if any were
        // published. It is shared because the provider outlives this handler and needs the same
        // numbers on each call.
        auto seen = std::make_shared<EventHub::Seen>();
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, seen](std::size_t, httplib::DataSink& sink) {
                std::string events;
                switch (hub.wait(*seen, events, keep_alive_interval)) {
                case EventHub::Wait::closed: return false;
                // A line starting with a colon is a comment in an event stream; 14 is the length
                // including both newlines. A failed write returns false, which ends the stream.
                case EventHub::Wait::quiet: return sink.write(": still here\n\n", 14);
                case EventHub::Wait::news: return sink.write(events.data(), events.size());
                }
                return false;
            },
            [this](bool) { hub.leave(); });
    });
}

void BoardMonitor::Impl::serve_pictures() {
    ScreenPicture picture;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> png;
    // A separate flag, since an initial encoded_version of 0 could equal the screen's real version
    // and the first picture would be skipped.
    bool encoded_any = false;
    std::uint64_t encoded_version = 0;
    std::unique_lock lock(mutex);
    while (!stopping) {
        // Released while the picture is made, so stop() can set the flag without waiting for an
        // encoding to finish.
        lock.unlock();
        hub.publish_status(board_status_json(screen.mode(), activity));
        const std::uint64_t version = screen.version();
        if (hub.listeners() > 0 && (!encoded_any || version != encoded_version)) {
            // The version is read before the copy: a change made while
            // copying is then shown by the next picture.
            screen.copy_to(picture);
            render_rgb(picture, rgb);
            if (encode_png_rgb(picture.mode.width, picture.mode.height, rgb, true, png))
                hub.publish_screen(base64_encode(png));
            // Set even when the encoding failed, so the same version is not tried again on every
            // pass.
            encoded_any = true;
            encoded_version = version;
        }
        lock.lock();
        wake.wait_for(lock, picture_interval, [&] { return stopping; });
    }
}

BoardMonitor::BoardMonitor(const BoardScreen& screen, const BoardActivity& activity)
    : impl_(std::make_unique<Impl>(screen, activity)) {}

BoardMonitor::~BoardMonitor() { stop(); }

std::optional<std::string> BoardMonitor::start(const std::string& host, int port) {
    Impl& m = *impl_;
    // An IPv6 address is bracketed as in a Host header, ::1 becoming [::1]. A loopback host leaves
    // bound_address empty, which is what loopback_only() reports.
    if (!is_allowed_host(host.find(':') != std::string::npos ? "[" + host + "]" : host))
        m.bound_address = host;
    m.set_up_routes();
    if (port == 0) {
        m.port = m.server.bind_to_any_port(host);
        if (m.port <= 0) return "cannot listen on " + host;
    } else {
        if (!m.server.bind_to_port(host, port)) return "cannot listen on " + host + ":" + std::to_string(port);
        m.port = port;
    }
    m.listener = std::thread([&m] {
        m.server.listen_after_bind();
        m.listen_ended = true;
    });
    // stop() is lost on a server that has not begun to listen yet.
    while (!m.server.is_running() && !m.listen_ended) std::this_thread::sleep_for(1ms);
    // Joined here because the picture thread has not started and a later stop() then finds no
    // thread to join.
    if (m.listen_ended) {
        m.listener.join();
        return "cannot serve on " + host;
    }
    m.pictures = std::thread([&m] { m.serve_pictures(); });
    return std::nullopt;
}

int BoardMonitor::port() const { return impl_->port; }

bool BoardMonitor::loopback_only() const { return impl_->bound_address.empty(); }

void BoardMonitor::stop() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    m.wake.notify_one();
    if (m.pictures.joinable()) m.pictures.join();
    // Must come before the listener is joined: event streams may be blocked in hub.wait for up to
    // 15 seconds, and closing the hub wakes them.
    m.hub.close();
    if (m.listener.joinable()) {
        m.server.stop();
        m.listener.join();
    }
}

}  // namespace seq
